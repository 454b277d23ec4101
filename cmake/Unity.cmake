# Unity builds: each target's sources are compiled in batches, one translation unit a batch, so the
# Qt, GoogleTest and sanitizer headers are parsed and their inline code instantiated once a batch
# instead of once a file. On a 2-core machine with an empty compiler cache this is the largest part
# of CI's time.
#
# C sources are always compiled alone: the C deliverables keep many file-local helpers of the same
# names, and C compiles fast.
#
# A file whose file-local names (static functions, anonymous namespaces, file-scope using
# directives) clash with a neighbour's in its batch is compiled alone: it is named in
# cmake/unity-alone.txt, a path from the source root a line; a line "target NAME" keeps a whole
# target out of batches.
option(LUNETRA_UNITY "Compile each target's sources in batches (unity build)" OFF)
if(LUNETRA_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  # GCC takes every source but the batch file for a header and warns when a type there uses the
  # anonymous namespace (each test fixture does); in a batch that is no header's fault.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endif()

function(_lunetra_unity_dirs dir out)
  set(_all ${dir})
  get_property(_subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_s ${_subs})
    _lunetra_unity_dirs(${_s} _more)
    list(APPEND _all ${_more})
  endforeach()
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# Applies cmake/unity-alone.txt to every folder's targets; called once every folder is added.
function(lunetra_unity_exclusions)
  if(NOT LUNETRA_UNITY)
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/unity-alone.txt)
  file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/unity-alone.txt _lines REGEX "^[^#]")
  set(_files)
  set(_targets)
  foreach(_l ${_lines})
    string(STRIP "${_l}" _l)
    if(_l MATCHES "^target +(.+)$")
      list(APPEND _targets ${CMAKE_MATCH_1})
    elseif(_l)
      list(APPEND _files ${CMAKE_SOURCE_DIR}/${_l})
    endif()
  endforeach()
  foreach(_t ${_targets})
    if(TARGET ${_t})
      set_property(TARGET ${_t} PROPERTY UNITY_BUILD OFF)
    endif()
  endforeach()
  _lunetra_unity_dirs(${CMAKE_SOURCE_DIR} _dirs)
  foreach(_d ${_dirs})
    get_property(_dir_targets DIRECTORY ${_d} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_t ${_dir_targets})
      get_target_property(_srcs ${_t} SOURCES)
      get_target_property(_src_dir ${_t} SOURCE_DIR)
      foreach(_s ${_srcs})
        if(_s MATCHES "\\.c$")
          get_filename_component(_abs ${_s} ABSOLUTE BASE_DIR ${_src_dir})
          set_source_files_properties(${_abs} DIRECTORY ${_d} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(_files)
    set_source_files_properties(${_files} DIRECTORY ${_dirs} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
