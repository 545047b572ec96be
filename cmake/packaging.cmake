# Installation (cmake --install build --prefix DIR), the Debian package
# (cpack -G DEB in the build directory) and the source tarball (cpack --config
# CPackSourceConfig.cmake). packaging/release.sh makes all the release files.
include(GNUInstallDirs)

set(BLANKTOOLS_MAINTAINER "blanktools maintainers <blanktools@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

# The programs: every page man/NAME.1 is the page of the program NAME (on
# Windows, blanktidy is not built and its page not installed).
file(GLOB pages CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
set(programs)
foreach(page IN LISTS pages)
  get_filename_component(program ${page} NAME_WE)
  if(WIN32 AND program STREQUAL "blanktidy")
    continue()
  endif()
  if(NOT TARGET ${program})
    message(FATAL_ERROR "man/${program}.1 is the page of no program")
  endif()
  list(APPEND programs ${program})
endforeach()

# Pages are installed compressed, as Debian wants them; -n keeps the name and
# the time out of the header, so the same page always makes the same bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(gzip_command sh -c "\"$0\" -9n < \"$1\" > \"$2\"" ${GZIP_PROGRAM})  # then FROM TO
set(compressed_pages)
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/man)
foreach(program IN LISTS programs)
  set(page ${PROJECT_SOURCE_DIR}/man/${program}.1)
  set(compressed ${PROJECT_BINARY_DIR}/man/${program}.1.gz)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND ${gzip_command} ${page} ${compressed}
                     DEPENDS ${page} VERBATIM)
  list(APPEND compressed_pages ${compressed})

  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # cmake --install --strip (and so CPack) strips the symbols; the .comment
  # section (the compiler's version, from every object linked) goes too.
  if(CMAKE_OBJCOPY)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${program}>\"
    COMMAND_ERROR_IS_FATAL ANY)
endif()")
  endif()
endforeach()
add_custom_target(compressed_pages ALL DEPENDS ${compressed_pages})
install(FILES ${compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The copyright file in Debian's machine-readable format, with the licence
# text from LICENSE (after its copyright line): lines indented by one blank,
# an empty line written as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX MATCH "Copyright \\(c\\) ([-0-9, ]+) the blanktools authors" _ "${license}")
set(copyright_years ${CMAKE_MATCH_1})
string(REGEX REPLACE "^.*the blanktools authors\n\n" "" license_text "${license}")
string(STRIP "${license_text}" license_text)
string(REGEX REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text " ${license_text}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)

set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
                   COMMAND ${gzip_command} ${PROJECT_SOURCE_DIR}/packaging/changelog ${changelog}
                   DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${changelog})
install(FILES ${PROJECT_BINARY_DIR}/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The lintian overrides go into the Debian package alone.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME blanktools
        COMPONENT debian EXCLUDE_FROM_ALL)

# The package's long description: a paragraph for each program it holds, in
# lines of under 80 characters as Debian wants them.
set(about_blankfold
    "blankfold turns runs of spaces into tabs wherever a run reaches a tab stop,"
    "leaving spaces in double-quoted string literals alone and refusing input"
    "that already holds a tab, so the indentation looks the same when the tabs"
    "are expanded with the same stops.")
set(about_edgetrim
    "edgetrim removes trailing whitespace (the spaces at the end of every line),"
    "and can also clear bit 7 of every byte.")
set(about_blanktidy
    "blanktidy tidies whole trees of files in place: it removes trailing"
    "whitespace, and refolds the whitespace of C and C++ sources into tabs or"
    "spaces outside their literals, which stay byte for byte as they were.")
set(description)
foreach(program IN LISTS programs)
  if(NOT DEFINED about_${program})
    message(FATAL_ERROR "${program} has no paragraph in the package description")
  endif()
  string(JOIN "\n" paragraph ${about_${program}})
  list(APPEND description "${paragraph}")
endforeach()
string(JOIN "\n.\n" CPACK_PACKAGE_DESCRIPTION ${description})

set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_GENERATOR DEB)
# One package of both components: everything cmake --install installs, and
# the overrides.
set(CPACK_COMPONENTS_ALL Unspecified debian)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME blanktools)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "whitespace tools for source text: spaces to tabs, trailing whitespace")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BLANKTOOLS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The source tarball: the source tree without build directories, release
# output or git's files.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION})
string(REGEX REPLACE "[][.*+?^$()|\\]" "\\\\\\0" source_dir_regex "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "^${source_dir_regex}/(build[^/]*|out|\\.git)(/|$)")
include(CPack)
