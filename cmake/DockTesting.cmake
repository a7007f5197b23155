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

# dock_add_quick_test(<name> QML_DIR <dir> [PLUGIN_PATH <dirs>] [PACKAGE_PATH <dirs>]
#                     [LIBS <lib>...] [ENVIRONMENT <VAR=value>...] [TIMEOUT <seconds>]
#                     [LABELS <label>...])
#
# A Qt Quick Test running every tst_*.qml in QML_DIR inside the preview host's QML world: the
# host modules org.deepin.ds and org.deepin.ds.dock are importable and the context property
# `previewHost` (preview/previewhost.h) loads applets by plugin id. Plugins and packages are
# searched in PLUGIN_PATH and PACKAGE_PATH (colon-separated), by default the build tree's
# staged ones; add_dependencies() the plugin targets the test loads.
function(dock_add_quick_test name)
    cmake_parse_arguments(arg "" "QML_DIR;PLUGIN_PATH;PACKAGE_PATH;TIMEOUT"
        "LIBS;ENVIRONMENT;LABELS" ${ARGN})
    if(NOT arg_PLUGIN_PATH)
        set(arg_PLUGIN_PATH "${DOCK_PLUGIN_STAGING_DIR}")
    endif()
    if(NOT arg_PACKAGE_PATH)
        set(arg_PACKAGE_PATH "${DOCK_PACKAGE_STAGING_DIR}")
    endif()
    set(timeout_args)
    if(arg_TIMEOUT)
        set(timeout_args TIMEOUT ${arg_TIMEOUT})
    endif()
    dock_add_test(${name}
        SOURCES "${DOCK_TEST_SUPPORT_DIR}/quicktestmain.cpp"
        LIBS previewhost Qt6::QuickTest ${arg_LIBS}
        ENVIRONMENT ${arg_ENVIRONMENT}
        LABELS ${arg_LABELS}
        ${timeout_args})
    target_compile_definitions(${name} PRIVATE
        DOCK_QUICK_TEST_NAME="${name}"
        QUICK_TEST_SOURCE_DIR="${arg_QML_DIR}"
        DOCK_QUICK_TEST_PLUGIN_PATH="${arg_PLUGIN_PATH}"
        DOCK_QUICK_TEST_PACKAGE_PATH="${arg_PACKAGE_PATH}")
endfunction()
