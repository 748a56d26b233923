# qvm_folder_library(NAME FOLDER [DEPENDS lib...]): one static library made of
# every .cpp below FOLDER, with each subfolder that holds a header on the
# include path, so that a class is found from its file name alone.  A folder
# that holds no source yet gives an interface library with the same name and
# dependencies, so that what links it need not change when sources arrive.
# The library is built with hidden visibility: only what OS_EXPORT marks (the
# C entry points and the handler forwarders) leaves a shared object or a
# program that links it.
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
    list(APPEND includes ${dir})
  endforeach()
  list(REMOVE_DUPLICATES includes)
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
