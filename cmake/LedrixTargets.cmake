# ledrix_unity(TARGET SOURCES...): compile the target's sources in LEDRIX_UNITY_GROUPS groups
# chosen by a hash of each source's path.
function(ledrix_unity target)
    if(NOT LEDRIX_UNITY)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    foreach(source IN LISTS ARGN)
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
        string(MD5 hash ${relative})
        string(SUBSTRING ${hash} 0 6 prefix)
        math(EXPR group "0x${prefix} % ${LEDRIX_UNITY_GROUPS}")
        set_source_files_properties(${source} TARGET_DIRECTORY ${target}
            PROPERTIES UNITY_GROUP group${group})
    endforeach()
endfunction()

# ledrix_library(NAME DEPENDS ...): the static library of one folder under src/, made of every
# .cpp below it. Include paths start at src/, so code includes "store/base_provider.h".
function(ledrix_library name)
    cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE_DEPENDS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_library(${name} STATIC ${sources})
    ledrix_unity(${name} ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE_DEPENDS})
    target_compile_definitions(${name} PRIVATE
        LEDRIX_RESOURCE_DIR="${LEDRIX_RESOURCE_DIR}"
        LEDRIX_GENERATED_RESOURCE_DIR="${LEDRIX_GENERATED_RESOURCE_DIR}"
        LEDRIX_VERSION="${PROJECT_VERSION}")
endfunction()

# ledrix_test_suite(FOLDER [TIMEOUT SECONDS] DEPENDS ...): one GoogleTest program per folder under
# tests/, every .cpp in it, each test registered with CTest and labelled with the folder's name;
# each test may run TIMEOUT seconds (120 unless given).
function(ledrix_test_suite folder)
    cmake_parse_arguments(ARG "" "TIMEOUT" "DEPENDS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    if(NOT sources)
        return()
    endif()
    set(target ${folder}_tests)
    add_executable(${target} ${sources})
    ledrix_unity(${target} ${sources})
    target_link_libraries(${target} PRIVATE ledrix_test_support ${ARG_DEPENDS} GTest::gmock GTest::gtest)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> <string> <vector> <memory> <functional>)
    # Test code itself is not worth optimising: the code under test keeps the build's level, and
    # the suites compile in well under half the time.
    target_compile_options(${target} PRIVATE -O0)
    target_compile_definitions(${target} PRIVATE
        LEDRIX_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/${folder}/data")
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${folder} TIMEOUT ${ARG_TIMEOUT})
endfunction()
