# Hardened builds, as Debian's build flags (dpkg-buildflags, hardening=+all)
# give them: stack protector, stack clash protection, control-flow protection,
# FORTIFY_SOURCE level 3, a position-independent executable, and relocations
# made read-only before main. BLANKTOOLS_HARDENING=OFF builds without them.
#
# FORTIFY_SOURCE needs optimisation (glibc warns without it), so the Debug
# configuration goes without; it is also left out under the sanitizers, whose
# checks of memcpy and friends do not see the checking variants that FORTIFY
# calls instead, and when the flags given already choose a level (as a
# distribution's build does).
option(BLANKTOOLS_HARDENING "Build with Debian's hardening flags" ON)

if(BLANKTOOLS_HARDENING AND NOT WIN32)
  include(CheckCXXCompilerFlag)

  # -fPIE for the static libraries too: POSITION_INDEPENDENT_CODE would give
  # them -fPIC, made for shared libraries (global functions and data reached
  # through the PLT and GOT), and the project makes no shared library.
  add_compile_options(-fPIE -fstack-protector-strong)
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>")
  # Neither is known on every architecture (arm64 has -mbranch-protection).
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "have${flag}" have)
    check_cxx_compiler_flag(${flag} ${have})
    if(${have})
      add_compile_options(${flag})
    endif()
  endforeach()

  if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=|_FORTIFY_SOURCE")
    # Undefined first: some compilers define a level of their own.
    add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=3>")
  endif()

  add_link_options(LINKER:-z,relro LINKER:-z,now)

  # Built as released: the package tests run lintian and hardening-check.
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=" AND NOT CMAKE_BUILD_TYPE STREQUAL Debug)
    set(BLANKTOOLS_HARDENED ON)
  endif()
endif()
