# dock_add_test(<name> SOURCES <src>... [LIBS <lib>...] [ENVIRONMENT <VAR=value>...]
#               [TIMEOUT <seconds>] [LABELS <label>...])
#
# One QtTest executable per component. Every test runs through tests/tools/run-test.sh: a fresh
# HOME and XDG dirs and a private session bus of its own, offscreen Qt platform.
function(dock_add_test name)
    cmake_parse_arguments(arg "" "TIMEOUT" "SOURCES;LIBS;ENVIRONMENT;LABELS" ${ARGN})
    add_executable(${name} ${arg_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test dock_testsupport ${arg_LIBS})
    add_test(NAME ${name}
        COMMAND "${DOCK_TEST_TOOLS_DIR}/run-test.sh" $<TARGET_FILE:${name}>)
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 120)
    endif()
    set_tests_properties(${name} PROPERTIES
        TIMEOUT ${arg_TIMEOUT}
        LABELS "${arg_LABELS}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;DSG_DATA_DIRS=${DOCK_DSG_STAGING_DIR};${arg_ENVIRONMENT}")
endfunction()
