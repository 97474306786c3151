// corvane-mdb-reader: reads an Access file for the native ADO backend in a
// process of its own (jet/reader/ReaderProgram.h).
#include <unistd.h>

#include "ReaderProgram.h"

// _exit: nothing of libmdb's runs after the answer, and a sanitizer's leak
// report cannot turn a sound answer into a failure.
int main(int argc, char** argv) { _exit(RunMdbReaderProgram(argc, argv)); }
