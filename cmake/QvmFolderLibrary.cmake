# qvm_folder_library(NAME FOLDER [DEPENDS lib...]): one static library made of
# every .cpp below FOLDER, with each subfolder that holds a header on the
# include path, so that a class is found from its file name alone.  A folder
# that holds no source yet gives an interface library with the same name and
# dependencies, so that what links it need not change when sources arrive.
# The library is built with hidden visibility: only what OS_EXPORT marks (the
# C entry points and the handler forwarders) leaves a shared object or a
# program that links it. With QVM_FUZZ (and QVM_FUZZ_TWINS) each also has a
# coverage twin for the fuzz targets (qvm_fuzz_twin).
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

# A changed grant changes include folders: the tree configures again.
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/cmake/private_grants.txt)

# The grants of cmake/private_grants.txt, read once: "PATH OWNER" pairs.
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/private_grants.txt qvm_grant_lines REGEX "^[^#]")
set(QVM_PRIVATE_GRANTS)
foreach(grant ${qvm_grant_lines})
  string(REGEX MATCH "^([^ \t]+)[ \t]+([^ \t]+)" matched "${grant}")
  if(matched)
    list(APPEND QVM_PRIVATE_GRANTS "${CMAKE_MATCH_1}/" ${CMAKE_MATCH_2})
  endif()
endforeach()

# qvm_granted_dirs(OUT PATH): the private/ folders cmake/private_grants.txt
# grants to PATH (a source, or a source's folder) or to a folder above it.
# (Kept for each PATH asked: a folder's sources ask for it one by one.)
function(qvm_granted_dirs out path)
  get_property(known GLOBAL PROPERTY QVM_GRANTED_${path} SET)
  if(known)
    get_property(dirs GLOBAL PROPERTY QVM_GRANTED_${path})
    set(${out} ${dirs} PARENT_SCOPE)
    return()
  endif()
  set(dirs)
  set(grants ${QVM_PRIVATE_GRANTS})
  while(grants)
    list(POP_FRONT grants granted owner)
    string(FIND "${path}/" "${granted}" at)
    if(at EQUAL 0)
      qvm_private_dirs(owned ${owner})
      list(APPEND dirs ${owned})
    endif()
  endwhile()
  set_property(GLOBAL PROPERTY QVM_GRANTED_${path} "${dirs}")
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()

# qvm_private_access(TARGET SOURCE): a test program or benchmark built from
# SOURCE gets the private folders of the folder its own folder mirrors
# (tests/os/services/... those of os/services), those granted to that
# folder, and those cmake/private_grants.txt names for SOURCE.
function(qvm_private_access target src)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
  get_filename_component(folder ${rel} DIRECTORY)
  set(dirs)
  if(folder MATCHES "^tests/(.+)$")
    set(mirrored ${CMAKE_MATCH_1})
    qvm_private_dirs(dirs ${mirrored})
    qvm_granted_dirs(granted ${mirrored})
    list(APPEND dirs ${granted})
  endif()
  qvm_granted_dirs(granted ${rel})
  list(APPEND dirs ${granted})
  if(dirs)
    list(REMOVE_DUPLICATES dirs)
    target_include_directories(${target} PRIVATE ${dirs})
  endif()
endfunction()

# qvm_unity_sources(OUT NAME SOURCES): with QVM_UNITY, a folder library is
# compiled as a few sources that each include up to QVM_UNITY_SIZE of its own
# sources of one subfolder (so each keeps its private include folders). Most
# of a source's compile is starting the compiler and parsing the headers they
# all share; CI builds each tree once, so it takes this. The sources are
# included by paths relative to the generated file, which lies below the
# build tree, so the generated text is the same in every clone and the
# compiler cache still finds it. File-local names must then be unique within
# a subfolder (scripts/check_unity_names.py keeps that rule).
set(QVM_UNITY_SIZE 16 CACHE STRING "Sources of one subfolder compiled together with QVM_UNITY")
function(qvm_unity_sources out name sources)
  set(result)
  set(by_dir)
  foreach(src ${sources})
    get_filename_component(dir ${src} DIRECTORY)
    list(APPEND by_dir ${dir})
  endforeach()
  list(REMOVE_DUPLICATES by_dir)
  set(unity_dir ${CMAKE_CURRENT_BINARY_DIR}/unity)
  foreach(dir ${by_dir})
    set(members)
    foreach(src ${sources})
      get_filename_component(sdir ${src} DIRECTORY)
      if(sdir STREQUAL dir)
        list(APPEND members ${src})
      endif()
    endforeach()
    list(SORT members)
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
    string(REPLACE "/" "_" tag "${name}_${rel}")
    list(LENGTH members count)
    set(index 0)
    set(text "")
    set(n 0)
    foreach(src ${members})
      file(RELATIVE_PATH inc ${unity_dir} ${src})
      string(APPEND text "#include \"${inc}\"\n")
      math(EXPR n "${n} + 1")
      math(EXPR index "${index} + 1")
      if(n EQUAL QVM_UNITY_SIZE OR index EQUAL count)
        math(EXPR part "(${index} - 1) / ${QVM_UNITY_SIZE}")
        set(file ${unity_dir}/${tag}_${part}.cpp)
        file(CONFIGURE OUTPUT ${file} CONTENT "// generated: compiles these sources as one\n${text}" @ONLY)
        get_source_file_property(dirs ${src} INCLUDE_DIRECTORIES)
        if(dirs)
          set_source_files_properties(${file} PROPERTIES INCLUDE_DIRECTORIES "${dirs}")
        endif()
        list(APPEND result ${file})
        set(text "")
        set(n 0)
      endif()
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# qvm_unity_target(TARGET DIR): with QVM_UNITY, TARGET, defined in the
# folder DIR, is compiled from the few generated sources qvm_unity_sources
# makes of its own sources, as a folder library is (the stand-ins of peers/;
# a source two targets share is compiled in each, as before). A target whose
# sources cannot share a compile sets QVM_UNITY_APART.
function(qvm_unity_target target dir)
  get_target_property(type ${target} TYPE)
  get_target_property(apart ${target} QVM_UNITY_APART)
  if(NOT QVM_UNITY OR type STREQUAL "INTERFACE_LIBRARY" OR apart)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  set(own)
  set(rest)
  foreach(src ${sources})
    if(src MATCHES "\\.cpp$" AND NOT src MATCHES "^\\$<")
      get_filename_component(src ${src} ABSOLUTE BASE_DIR ${dir})
      list(APPEND own ${src})
    else()
      list(APPEND rest ${src})
    endif()
  endforeach()
  list(LENGTH own count)
  if(count LESS 2)
    return()
  endif()
  qvm_unity_sources(compiled ${target} "${own}")
  set_source_files_properties(${own} DIRECTORY ${dir} PROPERTIES HEADER_FILE_ONLY ON)
  set_target_properties(${target} PROPERTIES SOURCES "${compiled};${own};${rest}")
endfunction()

# qvm_fuzz_twin(NAME DEPENDS): with QVM_FUZZ_TWINS, NAME_fuzz is NAME compiled
# again with the fuzzer's coverage instrumentation (QVM_FUZZ_COVERAGE), from
# the same sources and with the same include folders and definitions, linking
# the twins of the folder libraries NAME depends on. The fuzz targets link
# it (qvm_fuzz_library); the tests keep NAME, which runs faster without.
function(qvm_fuzz_twin name depends)
  get_target_property(sources ${name} SOURCES)
  add_library(${name}_fuzz STATIC ${sources})
  target_compile_options(${name}_fuzz PRIVATE ${QVM_FUZZ_COVERAGE})
  target_include_directories(${name}_fuzz PRIVATE $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>
                                          INTERFACE $<TARGET_PROPERTY:${name},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${name}_fuzz PRIVATE $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
  set_target_properties(${name}_fuzz PROPERTIES CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
                                                VISIBILITY_INLINES_HIDDEN ON)
  foreach(dep ${depends})
    qvm_fuzz_library(linked ${dep})
    target_link_libraries(${name}_fuzz PUBLIC ${linked})
  endforeach()
  # what the library's sources need generated first (headers of the tree)
  add_dependencies(${name}_fuzz ${name})
endfunction()

# qvm_fuzz_library(OUT NAME): what a fuzz target links for folder library
# NAME: its coverage twin where there is one, else NAME.
function(qvm_fuzz_library out name)
  if(TARGET ${name}_fuzz)
    set(${out} ${name}_fuzz PARENT_SCOPE)
  else()
    set(${out} ${name} PARENT_SCOPE)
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
    qvm_granted_dirs(granted ${dir})
    list(APPEND dirs ${granted})
    if(dirs)
      list(REMOVE_DUPLICATES dirs)
      set_source_files_properties(${src} PROPERTIES INCLUDE_DIRECTORIES "${dirs}")
    endif()
  endforeach()
  if(sources)
    if(QVM_UNITY)
      qvm_unity_sources(compiled ${name} "${sources}")
      set_source_files_properties(${sources} PROPERTIES HEADER_FILE_ONLY ON)
      add_library(${name} STATIC ${compiled} ${sources})
    else()
      add_library(${name} STATIC ${sources})
    endif()
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${name} PUBLIC ${includes})
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
    if(QVM_FUZZ AND QVM_FUZZ_TWINS)
      qvm_fuzz_twin(${name} "${ARG_DEPENDS}")
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${includes})
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()
