# The flag pictures of the currencies: one "<CODE>.svg" per ISO currency the device's locale data
# knows, written at build time by tools/make_currency_flags.cpp from the one tile template
# (resources/images/currency_flags/flag.svg.in) into the generated resources, where Currency::image
# finds them by name. Every screen that shows a currency lives in the lists library or above it,
# so that library, the program and the test suites wait for the flags.

set(LEDRIX_CURRENCY_FLAG_TEMPLATE ${LEDRIX_RESOURCE_DIR}/images/currency_flags/flag.svg.in)
set(LEDRIX_CURRENCY_FLAG_DIR ${LEDRIX_GENERATED_RESOURCE_DIR}/currency_flags)
set(LEDRIX_CURRENCY_FLAG_STAMP ${LEDRIX_CURRENCY_FLAG_DIR}/flags.stamp)

add_executable(make_currency_flags ${PROJECT_SOURCE_DIR}/tools/make_currency_flags.cpp)
target_link_libraries(make_currency_flags PRIVATE platform)
add_custom_command(
    OUTPUT ${LEDRIX_CURRENCY_FLAG_STAMP}
    COMMAND ${LEDRIX_TOOL_RUNNER} $<TARGET_FILE:make_currency_flags>
            ${LEDRIX_CURRENCY_FLAG_TEMPLATE} ${LEDRIX_CURRENCY_FLAG_DIR}
            ${LEDRIX_CURRENCY_FLAG_STAMP}
    DEPENDS make_currency_flags ${LEDRIX_CURRENCY_FLAG_TEMPLATE}
    COMMENT "Drawing the currency flags")
add_custom_target(currency_flags ALL DEPENDS ${LEDRIX_CURRENCY_FLAG_STAMP})
foreach(target IN ITEMS lists ledrix ledrix_test_support)
    if(TARGET ${target})
        add_dependencies(${target} currency_flags)
    endif()
endforeach()
