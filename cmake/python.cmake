# kringelei_find_python(<variable> <modules>): sets <variable> to a python3 that imports
# <modules> ("Xlib, PIL"): the one CMake found, or else Debian's own, which holds the
# packages Debian installs for Python (scripts/debian-packages.txt); one found earlier on
# the PATH may lack them. Where none does, the one CMake found: the tests that use it still
# run, and fail saying what is missing.
include_guard(GLOBAL)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(kringelei_find_python variable modules)
  foreach(candidate ${Python3_EXECUTABLE} /usr/bin/python3)
    execute_process(COMMAND ${candidate} -c "import ${modules}"
                    RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
    if(missing EQUAL 0)
      set(${variable} ${candidate} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${variable} ${Python3_EXECUTABLE} PARENT_SCOPE)
  message(WARNING "No python3 that imports ${modules}: the tests that need it will fail")
endfunction()
