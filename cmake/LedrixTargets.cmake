# ledrix_unity(TARGET [GROUPS N] SOURCES...): compile the target's sources in N groups (the
# libraries' LEDRIX_UNITY_GROUPS unless given) chosen by a hash of each source's path.
function(ledrix_unity target)
    if(NOT LEDRIX_UNITY)
        return()
    endif()
    cmake_parse_arguments(ARG "" "GROUPS" "" ${ARGN})
    set(groups ${LEDRIX_UNITY_GROUPS})
    if(ARG_GROUPS)
        set(groups ${ARG_GROUPS})
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    foreach(source IN LISTS ARG_UNPARSED_ARGUMENTS)
        file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
        string(MD5 hash ${relative})
        string(SUBSTRING ${hash} 0 6 prefix)
        math(EXPR group "0x${prefix} % ${groups}")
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

# ledrix_test_suite(FOLDER [TIMEOUT SECONDS] [SHARDS N] DEPENDS ...): one
# GoogleTest program per folder under tests/, every .cpp in it, registered with CTest as N shards
# (GoogleTest's own sharding: shard i runs every N-th test), each labelled with the folder's name.
# A test process starts in about 0.2 s (0.4 s under the address checker), mostly the loading of
# the libraries the platform stands on, while most tests take a few milliseconds: one process per
# test spent more time starting than testing. Each test may run TIMEOUT seconds (120 unless given):
# the suites' entry point stops a test that runs longer and names it.
function(ledrix_test_suite folder)
    cmake_parse_arguments(ARG "" "TIMEOUT;SHARDS" "DEPENDS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    if(NOT ARG_SHARDS)
        set(ARG_SHARDS 1)
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
    if(NOT sources)
        return()
    endif()
    set(target ${folder}_tests)
    add_executable(${target} ${sources})
    ledrix_unity(${target} GROUPS ${LEDRIX_TEST_UNITY_GROUPS} ${sources})
    target_link_libraries(${target} PRIVATE ledrix_test_support ${ARG_DEPENDS} GTest::gmock GTest::gtest)
    # No precompiled header: the compiler cache cannot reuse an object built against one in another
    # checkout (the header's image differs from build folder to build folder), and with a few
    # unity groups per suite it saved about what it cost to build.
    # Test code itself is not worth optimising: the code under test keeps the build's level, and
    # the suites compile in well under half the time.
    target_compile_options(${target} PRIVATE -O0)
    # Paths reach the suites through calls (tests/support/build_paths.h), not as texts of this
    # checkout, and file names in messages are relative to the checkout (-ffile-prefix-map), so
    # that another clone on the machine finds the suites' objects in the compiler cache.
    file(RELATIVE_PATH data ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/data)
    target_compile_options(${target} PRIVATE -include support/build_paths.h)
    target_compile_definitions(${target} PRIVATE
        "LEDRIX_TEST_DATA_DIR=ledrix::test::sourcePath(\"${data}\")")
    # A shard holds many tests, so its own limit is the sum of theirs, capped at an hour; the
    # per-test limit is what catches a test that hangs.
    math(EXPR shard_timeout "${ARG_TIMEOUT} * 30")
    if(shard_timeout GREATER 3600)
        set(shard_timeout 3600)
    endif()
    foreach(shard RANGE 1 ${ARG_SHARDS})
        math(EXPR index "${shard} - 1")
        set(name "${folder} ${shard}/${ARG_SHARDS}")
        add_test(NAME ${name} COMMAND ${target})
        set_tests_properties(${name} PROPERTIES LABELS ${folder} TIMEOUT ${shard_timeout}
            ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index};LEDRIX_TEST_TIMEOUT=${ARG_TIMEOUT}")
    endforeach()
endfunction()

# ledrix_built_path(VARIABLE TARGET): in VARIABLE, a call that gives the path of the file TARGET
# builds (tests/support/build_paths.h), for a suite's compile definitions.
function(ledrix_built_path variable target)
    set(${variable}
        "ledrix::test::buildPath(\"$<PATH:RELATIVE_PATH,$<TARGET_FILE:${target}>,${PROJECT_BINARY_DIR}>\")"
        PARENT_SCOPE)
endfunction()
