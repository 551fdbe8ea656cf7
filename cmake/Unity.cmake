# Unity builds (CC_UNITY): each target's sources are compiled in batches, one translation unit a
# batch (about 600 sources become about 200 units). The batch files are written here rather
# than by CMake's own UNITY_BUILD because CMake names the sources by absolute path inside them,
# which would make every batch differ between clones and defeat the compiler cache; ours include
# the sources relative to the checkout (every target has the checkout on its include path).
#
# A source with compile settings (definitions, options, include folders) of its own is compiled
# on its own, as is one listed in cmake/unity-skip.txt (one whose macros would leak into the next
# source). The sources of a target must therefore not clash in a batch: file-local names (the
# anonymous namespace) are named after their file or come from a shared header, and a type that a
# class of a header holds is not file-local (g++ warns, -Wsubobject-linkage).

set(CC_UNITY_BATCH_SIZE 8 CACHE STRING "Sources in one unity batch")

function(cc_unity_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    cc_unity_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(cc_unity_target target skip)
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(STATIC_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(kept "")
  set(batched "")
  foreach(source IN LISTS sources)
    if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.cpp$")
      list(APPEND kept ${source})
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${path} NORMALIZE inside)
    get_source_file_property(defs ${path} TARGET_DIRECTORY ${target} COMPILE_DEFINITIONS)
    get_source_file_property(opts ${path} TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
    get_source_file_property(includes ${path} TARGET_DIRECTORY ${target} INCLUDE_DIRECTORIES)
    get_source_file_property(generated ${path} TARGET_DIRECTORY ${target} GENERATED)
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${path})
    if(NOT inside OR defs OR opts OR includes OR generated OR relative IN_LIST skip)
      list(APPEND kept ${source})
    else()
      list(APPEND batched ${relative})
    endif()
  endforeach()
  list(LENGTH batched count)
  if(count LESS 2)
    return()
  endif()
  set(index 0)
  set(batch 0)
  set(content "")
  set(units "")
  foreach(relative IN LISTS batched)
    string(APPEND content "#include \"${relative}\"\n")
    math(EXPR index "${index} + 1")
    math(EXPR full "${index} % ${CC_UNITY_BATCH_SIZE}")
    if(full EQUAL 0 OR index EQUAL count)
      set(unit ${CMAKE_BINARY_DIR}/unity/${target}_${batch}.cpp)
      file(CONFIGURE OUTPUT ${unit}
        CONTENT "// Made by CMake (cmake/Unity.cmake): a batch of ${target}'s sources.\n${content}")
      list(APPEND units ${unit})
      set(content "")
      math(EXPR batch "${batch} + 1")
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${units})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
endfunction()

function(cc_unity_all)
  file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/unity-skip.txt skip REGEX "^[^#]")
  cc_unity_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    cc_unity_target(${target} "${skip}")
  endforeach()
endfunction()
