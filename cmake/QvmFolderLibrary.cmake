# qvm_folder_library(NAME FOLDER [DEPENDS lib...]): one static library made of
# every .cpp below FOLDER, with each subfolder that holds a header on the
# include path, so that a class is found from its file name alone.  A folder
# that holds no source yet gives an interface library with the same name and
# dependencies, so that what links it need not change when sources arrive.
# The library is built with hidden visibility: only what OS_EXPORT marks (the
# C entry points and the handler forwarders) leaves a shared object or a
# program that links it.
#
# Private headers (*_impl.h, *_state.h) lie in a private/ subfolder of the
# folder they belong to. No include path of the library carries private/:
# each source gets the private/ folders of its own folder and of the folders
# above it (qvm_private_dirs), so a folder's private headers are seen by its
# sources and its subfolders' sources only. Tests reach them through
# qvm_private_access; scripts/check_private_headers.py keeps the rule.

# The private/ folders a source in FOLDER (relative to the project) may
# include from: FOLDER's own and those of the folders above it.
function(qvm_private_dirs out folder)
  set(dirs)
  set(dir ${folder})
  while(dir AND NOT dir STREQUAL ".")
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${dir}/private)
      list(APPEND dirs ${PROJECT_SOURCE_DIR}/${dir}/private)
    endif()
    get_filename_component(dir ${dir} DIRECTORY)
  endwhile()
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# qvm_private_access(TARGET SOURCE): a test program or benchmark built from
# SOURCE gets the private folders of the folder its own folder mirrors
# (tests/os/services/... those of os/services) and of the folders that
# cmake/private_grants.txt names for SOURCE.
function(qvm_private_access target src)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
  get_filename_component(folder ${rel} DIRECTORY)
  set(dirs)
  if(folder MATCHES "^tests/(.+)$")
    qvm_private_dirs(dirs ${CMAKE_MATCH_1})
  endif()
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/private_grants.txt grants REGEX "^[^#]")
  foreach(grant ${grants})
    string(REGEX MATCH "^([^ \t]+)[ \t]+([^ \t]+)" matched "${grant}")
    if(matched AND CMAKE_MATCH_1 STREQUAL rel)
      qvm_private_dirs(granted ${CMAKE_MATCH_2})
      list(APPEND dirs ${granted})
    endif()
  endforeach()
  if(dirs)
    list(REMOVE_DUPLICATES dirs)
    target_include_directories(${target} PRIVATE ${dirs})
  endif()
endfunction()

function(qvm_folder_library name folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  foreach(pattern ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${folder}/*.h)
  set(includes ${folder})
  foreach(h ${headers})
    get_filename_component(dir ${h} DIRECTORY)
    if(NOT dir MATCHES "/private$")
      list(APPEND includes ${dir})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES includes)
  foreach(src ${sources})
    get_filename_component(dir ${src} DIRECTORY)
    file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${dir})
    qvm_private_dirs(dirs ${dir})
    if(dirs)
      set_source_files_properties(${src} PROPERTIES INCLUDE_DIRECTORIES "${dirs}")
    endif()
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${name} PUBLIC ${includes})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${includes})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()
