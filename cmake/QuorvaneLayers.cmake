# Every .cpp below a layer's folder belongs to that layer, so a new unit is a
# new file and nothing else.
function(qv_add_layer name dir)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${name} PUBLIC ${ARGN})
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_SOURCE_DIR}/src")
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# Every tests/<area>/**/<Name>Test.cpp is one test program linked to the
# layer it tests; helpers shared by an area's tests live in its *Support.cpp.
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
    target_link_libraries(${target} PRIVATE ${layer} GTest::gtest GTest::gmock GTest::gtest_main)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      ENVIRONMENT "TZ=Asia/Tokyo;QT_QPA_PLATFORM=offscreen;QV_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data"
      TIMEOUT 300)
  endforeach()
endfunction()
