# Run as a script (cmake -P) by the test of dock_add_translation_check: LUPDATE, TS_FILE,
# SOURCES ("|"-separated) and WORK_DIR are given on the command line.
string(REPLACE "|" ";" sources "${SOURCES}")
get_filename_component(ts_name "${TS_FILE}" NAME)
set(copy "${WORK_DIR}/${ts_name}")
file(MAKE_DIRECTORY "${WORK_DIR}")
file(COPY_FILE "${TS_FILE}" "${copy}")

execute_process(
    COMMAND "${LUPDATE}" -silent -locations none -no-obsolete ${sources} -ts "${copy}"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "lupdate failed (${result}):\n${output}")
endif()

file(STRINGS "${copy}" lines)
set(unfinished 0)
set(source "")
foreach(line IN LISTS lines)
    if(line MATCHES "<source>(.*)</source>")
        set(source "${CMAKE_MATCH_1}")
    elseif(line MATCHES "<translation type=\"(unfinished|vanished|obsolete)\"")
        message(SEND_ERROR "${ts_name}: ${CMAKE_MATCH_1} translation of \"${source}\"")
        math(EXPR unfinished "${unfinished} + 1")
    endif()
endforeach()
if(unfinished GREATER 0)
    message(FATAL_ERROR "${ts_name}: ${unfinished} entries need a translation; run the "
        "translation update target and translate them")
endif()
message(STATUS "${ts_name}: every text is translated")
