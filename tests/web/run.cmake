# How the suites run over the browser layer: each suite's page in headless Chromium
# (run_page_test.py), which serves the build's files and returns googletest's exit status.
# The suites that run the message loop themselves need the page's event loop while they
# wait: their main thread is built to suspend (Asyncify), which the programs never are.
# The driver needs Debian's python3-websocket.
include(${PROJECT_SOURCE_DIR}/cmake/python.cmake)
kringelei_find_python(KRINGELEI_WEB_PYTHON "websocket")

# kringelei_layer_test(<target> <gui>): the test that runs the suite <target> in the browser.
function(kringelei_layer_test target gui)
  target_link_options(${target} PRIVATE
    -sASYNCIFY
    -sASYNCIFY_STACK_SIZE=1048576
    "-sASYNCIFY_IMPORTS=['kringelei_page_wait']"
    -sEXIT_RUNTIME=1
    -sTOTAL_STACK=4194304)
  add_test(NAME ${target}
    COMMAND ${KRINGELEI_WEB_PYTHON} ${PROJECT_SOURCE_DIR}/tests/web/run_page_test.py
            --browser chromium $<TARGET_FILE:${target}>)
  set_tests_properties(${target} PROPERTIES LABELS "inprocess;web" TIMEOUT 600)
endfunction()
