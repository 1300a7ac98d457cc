# Fills the site folder SITE anew: the files FILES, and for each program of PROGRAMS (its
# .js as the build made it) the program's files beside it: the .js, the .wasm and, where this
# Emscripten makes one, the .worker.js of its threads.
file(REMOVE_RECURSE ${SITE})
file(MAKE_DIRECTORY ${SITE})
file(COPY ${FILES} DESTINATION ${SITE})
foreach(program ${PROGRAMS})
  get_filename_component(folder ${program} DIRECTORY)
  get_filename_component(name ${program} NAME_WE)
  foreach(part .js .wasm .worker.js)
    if(EXISTS ${folder}/${name}${part})
      file(COPY ${folder}/${name}${part} DESTINATION ${SITE})
    elseif(NOT part STREQUAL .worker.js)
      message(FATAL_ERROR "${folder}/${name}${part} is missing")
    endif()
  endforeach()
endforeach()
