# Run by CPack once it has made the packages (CPACK_POST_BUILD_SCRIPTS). CPack's debug package has
# an md5sums file naming the staging folder's absolute paths, which no installed file matches, and
# no documents: it is packed again here with the paths inside the package and, as the Debian tools
# make a dbgsym package, its documents' folder a link to the package's own.
foreach(_package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT _package MATCHES "\\.ddeb$")
    continue()
  endif()
  set(_root "${_package}.root")
  file(REMOVE_RECURSE "${_root}")
  execute_process(COMMAND dpkg-deb --raw-extract "${_package}" "${_root}" RESULT_VARIABLE _failed)
  if(_failed)
    message(FATAL_ERROR "Cannot unpack ${_package}")
  endif()

  file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE "${_root}" "${_root}/usr/*")
  list(SORT _files)
  set(_sums "")
  foreach(_file IN LISTS _files)
    file(MD5 "${_root}/${_file}" _md5)
    string(APPEND _sums "${_md5}  ${_file}\n")
  endforeach()
  file(WRITE "${_root}/DEBIAN/md5sums" "${_sums}")

  file(MAKE_DIRECTORY "${_root}/usr/share/doc")
  file(CREATE_LINK "${CPACK_PACKAGE_NAME}" "${_root}/usr/share/doc/${CPACK_PACKAGE_NAME}-dbgsym" SYMBOLIC)

  set(_compression "${CPACK_DEBIAN_COMPRESSION_TYPE}")
  if(NOT _compression)
    set(_compression gzip)
  endif()
  execute_process(COMMAND dpkg-deb --root-owner-group -Z${_compression} --build "${_root}" "${_package}"
    OUTPUT_QUIET RESULT_VARIABLE _failed)
  if(_failed)
    message(FATAL_ERROR "Cannot pack ${_package} again")
  endif()
  file(REMOVE_RECURSE "${_root}")
endforeach()
