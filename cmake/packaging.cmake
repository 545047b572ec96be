# Installation (cmake --install build --prefix DIR) and the Debian package
# (cpack -G DEB in the build directory).
include(GNUInstallDirs)

install(TARGETS blankfold edgetrim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/man/blankfold.1 ${PROJECT_SOURCE_DIR}/man/edgetrim.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET blanktidy)
  install(TARGETS blanktidy RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/man/blanktidy.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(BLANKTOOLS_MAINTAINER "blanktools maintainers <blanktools@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME blanktools)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "filters for source text: blanks to TABs, trailing blanks")
# Debian wants the long description in lines of under 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "blankfold turns runs of blanks into TABs wherever a run reaches a tab stop,"
       "leaving blanks in double-quoted string literals alone and refusing input"
       "that already holds a TAB. edgetrim removes the blanks at the end of every"
       "line, and can also clear bit 7 of every byte.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BLANKTOOLS_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

if(BLANKTOOLS_TESTS)
  # Each script exits with 77 when a tool it needs (mandoc, dpkg-dev, git, ex)
  # is missing; .ci/run installs them.
  set(script_dir ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME man_pages COMMAND sh ${script_dir}/man_pages.sh ${PROJECT_SOURCE_DIR}/man
                                  ${PROJECT_VERSION} $<TARGET_FILE:blankfold> $<TARGET_FILE:edgetrim>
                                  $<TARGET_FILE:blanktidy>)
  add_test(NAME install COMMAND sh ${script_dir}/install.sh ${PROJECT_BINARY_DIR})
  add_test(NAME package COMMAND sh ${script_dir}/package.sh ${PROJECT_BINARY_DIR} ${PROJECT_VERSION})
  add_test(NAME git_filters COMMAND sh ${script_dir}/git_filters.sh $<TARGET_FILE:blankfold>
                                    $<TARGET_FILE:edgetrim>)
  add_test(NAME editor_filter COMMAND sh ${script_dir}/editor_filter.sh $<TARGET_FILE:blankfold>
                                      $<TARGET_FILE:edgetrim>)
  set_tests_properties(man_pages install package git_filters editor_filter
                       PROPERTIES SKIP_RETURN_CODE 77)
endif()
