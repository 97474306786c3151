# Project-wide compile settings and helpers.

# The version header: one source for the tools' --version, the DLL's version
# block (which the Windows installer compares) and the packages.
if(PROJECT_VERSION_TWEAK STREQUAL "")
  set(CORVANE_VERSION_TWEAK 0)
else()
  set(CORVANE_VERSION_TWEAK ${PROJECT_VERSION_TWEAK})
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/CorvaneVersion.h.in
  ${CMAKE_BINARY_DIR}/generated/CorvaneVersion.h @ONLY)
add_library(corvane_version INTERFACE)
target_include_directories(corvane_version INTERFACE ${CMAKE_BINARY_DIR}/generated)

if(WIN32)
  set(CORVANE_NATIVE OFF)
  # Nothing of the mingw runtime is needed at run time.
  add_link_options(-static)
  add_compile_definitions(UNICODE= _UNICODE= WIN32_LEAN_AND_MEAN NOMINMAX)
else()
  set(CORVANE_NATIVE ON)
endif()

if(CORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(CORVANE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

function(corvane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# A static library of the project: its sources, the folder as its public
# include path, the libraries it builds on, and the project's warnings.
#   corvane_library(NAME SOURCES a.cpp b.cpp DEPS corvane_platform
#                   [PRIVATE_DEPS PkgConfig::X] [INCLUDES dir...])
function(corvane_library name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS;PRIVATE_DEPS;INCLUDES" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${L_INCLUDES})
  target_link_libraries(${name} PUBLIC ${L_DEPS} PRIVATE ${L_PRIVATE_DEPS})
  corvane_warnings(${name})
endfunction()

# Natively, the Jet reader starts the program corvane-mdb-reader from the
# folder of the library or program that holds it: this keeps a copy of it in
# the folder of target, made again whenever the program changes.
function(corvane_beside_mdb_reader target)
  if(NOT CORVANE_NATIVE)
    return()
  endif()
  get_property(copier DIRECTORY PROPERTY CORVANE_MDB_READER_COPIER)
  if(NOT copier)
    set(copier ${target}_mdb_reader)
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/corvane-mdb-reader)
    add_custom_command(OUTPUT ${copy}
      COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:corvane-mdb-reader> ${copy}
      DEPENDS corvane-mdb-reader
      VERBATIM)
    add_custom_target(${copier} DEPENDS ${copy})
    set_property(DIRECTORY PROPERTY CORVANE_MDB_READER_COPIER ${copier})
  endif()
  add_dependencies(${target} ${copier})
endfunction()
