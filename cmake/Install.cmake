# Install rules of the native build, in one place: the tools in bin/, the
# library and helper programs in a private lib/<triplet>/corvane/ found
# through RUNPATH (no SONAME contract, no ldconfig), the sample keyword
# database in share/corvane/, man pages made from --help by help2man.
# The Windows build installs through its NSIS installer instead, which
# scripts/release.sh builds from the DLL named here.
if(NOT CORVANE_NATIVE)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/corvane-dll-path.txt CONTENT "$<TARGET_FILE:Corvane>\n")
  return()
endif()
include(GNUInstallDirs)

set(CORVANE_PRIVATE_LIBDIR ${CMAKE_INSTALL_LIBDIR}/corvane)
file(RELATIVE_PATH corvane_bin_to_private /${CMAKE_INSTALL_BINDIR} /${CORVANE_PRIVATE_LIBDIR})

# RUNPATH relative to the binary, so that an installation under any root
# (a package's staging folder, dpkg --root) finds its own library.
function(corvane_install_program target destination runpath)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "${runpath}")
  target_link_options(${target} PRIVATE -Wl,--enable-new-dtags)
  install(TARGETS ${target} RUNTIME DESTINATION ${destination})
endfunction()

install(TARGETS Corvane
  LIBRARY DESTINATION ${CORVANE_PRIVATE_LIBDIR}
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
foreach(tool corvane-filter corvane-keywords)
  corvane_install_program(${tool} ${CMAKE_INSTALL_BINDIR} "$ORIGIN/${corvane_bin_to_private}")
endforeach()
# The native ADO's reader program, started from beside the library; the
# tools in bin/, which hold the reading code themselves, are told the way.
corvane_install_program(corvane-mdb-reader ${CORVANE_PRIVATE_LIBDIR} "$ORIGIN")
target_compile_definitions(corvane_jet_reader PRIVATE
  CORVANE_MDB_READER_FROM_BINDIR="${corvane_bin_to_private}")
set(corvane_docdir ${CMAKE_INSTALL_DATADIR}/doc/corvane)
# The c-icap service module, where c-icap loads its modules from (c-icap, in
# bin/, finds the reader program as the tools do), its example configurations
# for c-icap and squid, and the tool that makes squid's CA for HTTPS.
if(TARGET srv_corvane)
  install(TARGETS srv_corvane LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/c_icap
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/icap/examples/ DESTINATION ${corvane_docdir}/examples/icap)
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/corvane-bump-ca DESTINATION ${CMAKE_INSTALL_SBINDIR})
endif()

install(FILES ${CMAKE_BINARY_DIR}/samples/KeyWordsData.mdb
  DESTINATION ${CMAKE_INSTALL_DATADIR}/corvane)

# The copyright file, with the licence, where Debian looks for it; the
# package alone (packaging/debian/build-deb.sh) adds its changelog and the
# lintian override for a changelog that closes no Debian bug.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${corvane_docdir})
option(CORVANE_DEB "Install the files only the Debian package carries" OFF)
if(CORVANE_DEB)
  set(changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
  add_custom_command(OUTPUT ${changelog_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${CMAKE_SOURCE_DIR}/packaging/debian/changelog ${changelog_gz}
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
    VERBATIM)
  add_custom_target(corvane_changelog ALL DEPENDS ${changelog_gz})
  install(FILES ${changelog_gz} DESTINATION ${corvane_docdir})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME corvane)
endif()

# Man pages from each tool's --help (and --version). Without help2man the
# build goes on and installs none; sanitizer builds, which are not installed,
# skip them.
find_program(CORVANE_HELP2MAN help2man)
if(NOT CORVANE_HELP2MAN)
  message(STATUS "help2man not found: no man pages")
endif()
function(corvane_man_page name section summary command)
  if(NOT CORVANE_HELP2MAN OR CORVANE_SANITIZE OR CORVANE_TSAN)
    return()
  endif()
  set(page ${CMAKE_BINARY_DIR}/man/${name}.${section}.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND sh -c "\"$0\" --no-info --no-discard-stderr --section=\"$1\" --name=\"$2\" --version-string=\"$3\" \"$4\" | gzip -9n > \"$5\""
            ${CORVANE_HELP2MAN} ${section} ${summary} ${PROJECT_VERSION} ${command} ${page}
    DEPENDS ${ARGN}
    COMMENT "Writing the man page of ${name}"
    VERBATIM)
  add_custom_target(${name}_man ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
corvane_man_page(corvane-filter 1 "run web pages through the Corvane keyword filter"
  $<TARGET_FILE:corvane-filter> corvane-filter)
corvane_man_page(corvane-keywords 1 "make and inspect Corvane keyword databases"
  $<TARGET_FILE:corvane-keywords> corvane-keywords)
if(TARGET srv_corvane)
  corvane_man_page(corvane-bump-ca 8 "make the CA squid signs with when Corvane filters HTTPS"
    ${PROJECT_SOURCE_DIR}/scripts/corvane-bump-ca ${PROJECT_SOURCE_DIR}/scripts/corvane-bump-ca)
endif()
