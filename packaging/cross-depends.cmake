# Read by cpack (CPACK_PROJECT_CONFIG_FILE) for the package of a cross build, whose program
# dpkg-shlibdeps cannot place: it finds only libraries of the architectures dpkg has installed.
# The program links the C++ runtime in and needs libraries of libc6 alone (the C library, libm,
# the loader); its Depends is libc6 of the newest GNU C library version among its symbols,
# as dpkg-shlibdeps gives it for the host's build. Any other library stops the packaging.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
execute_process(COMMAND "${CPACK_KALDER_READELF}" --dynamic --version-info --wide
                        "${CPACK_KALDER_PROGRAM}"
  OUTPUT_VARIABLE elf RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot read ${CPACK_KALDER_PROGRAM} with ${CPACK_KALDER_READELF}")
endif()
string(REGEX MATCHALL "Shared library: \\[[^]]*\\]" needed "${elf}")
foreach(entry IN LISTS needed)
  string(REGEX REPLACE "Shared library: \\[(.*)\\]" "\\1" library "${entry}")
  if(NOT library MATCHES "^(libc\\.so\\.6|libm\\.so\\.6|ld-linux[-a-z0-9_]*\\.so\\.[0-9]+|ld64\\.so\\.[0-9]+)$")
    message(FATAL_ERROR "${CPACK_KALDER_PROGRAM} needs ${library}, which is not in libc6: "
      "its package is not known here")
  endif()
endforeach()
string(REGEX MATCHALL "GLIBC_[0-9]+\\.[0-9]+(\\.[0-9]+)?" versions "${elf}")
set(newest)
foreach(version IN LISTS versions)
  string(REPLACE "GLIBC_" "" version "${version}")
  if(NOT newest OR version VERSION_GREATER newest)
    set(newest ${version})
  endif()
endforeach()
if(NOT newest)
  message(FATAL_ERROR "${CPACK_KALDER_PROGRAM} names no GNU C library version")
endif()
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")
