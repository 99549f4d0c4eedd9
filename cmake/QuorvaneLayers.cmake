# Headers of the libraries that only the platform layer may use (ICU,
# libarchive, liblhasa). They sit in /usr/include, where every target finds
# them, so linking them PRIVATE alone would not stop an include above the
# platform layer: each layer above it gets a folder of same-named headers that
# stop the build, searched before the system's.
function(qv_make_include_fence fence_dir)
  file(GLOB icu_headers "${ICU_INCLUDE_DIR}/unicode/*.h")
  set(names archive.h archive_entry.h lhasa.h)
  foreach(header ${icu_headers})
    get_filename_component(base ${header} NAME)
    list(APPEND names "unicode/${base}")
  endforeach()
  foreach(name ${names})
    set(fence "${fence_dir}/${name}")
    if(NOT EXISTS "${fence}")
      file(WRITE "${fence}"
        "#error \"${name} belongs to src/platform/ only: call the platform layer instead\"\n")
    endif()
  endforeach()
endfunction()

# Every .cpp below a layer's folder belongs to that layer, so a new unit is a
# new file and nothing else. Usage:
#   qv_add_layer(name dir [PUBLIC deps...] [PRIVATE deps...] [FENCED])
# PUBLIC dependencies are seen by every layer above; PRIVATE ones only by this
# layer. FENCED layers cannot include the platform-only libraries' headers.
function(qv_add_layer name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "FENCED" "" "PUBLIC;PRIVATE")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
  if(NOT sources)
    message(FATAL_ERROR "layer ${name} has no sources in ${dir}")
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  if(arg_FENCED)
    set(fence_dir "${CMAKE_BINARY_DIR}/include-fence")
    qv_make_include_fence("${fence_dir}")
    target_include_directories(${name} BEFORE PRIVATE "${fence_dir}")
  endif()
endfunction()

# Every tests/<area>/**/<Name>Test.cpp is one test program linked to the
# layer it tests; helpers shared by an area's tests live in its *Support.cpp.
# Extra libraries a test area's fixtures use directly follow the layer.
function(qv_add_tests area layer)
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/tests/${area}/*Test.cpp")
  file(GLOB_RECURSE support CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/tests/${area}/*Support.cpp")
  foreach(test ${tests})
    get_filename_component(base ${test} NAME_WE)
    set(target "${area}_${base}")
    add_executable(${target} ${test} ${support})
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}/tests")
    target_link_libraries(${target} PRIVATE ${layer} ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      ENVIRONMENT "TZ=Asia/Tokyo;QT_QPA_PLATFORM=offscreen;QV_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data"
      TIMEOUT 300)
  endforeach()
endfunction()
