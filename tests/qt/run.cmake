# How the suites run over the Qt layer: on Qt's offscreen platform, so that no display is
# needed.
set(KRINGELEI_QT_TEST_ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.qpa.*=false")

# kringelei_layer_test(<test> <gui>): what a test needs to run over this layer; <gui> is
# true for a suite that runs on the GUI thread.
function(kringelei_layer_test test gui)
  if(gui)
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${KRINGELEI_QT_TEST_ENVIRONMENT}")
  endif()
endfunction()
