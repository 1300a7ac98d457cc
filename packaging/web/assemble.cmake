# Fills the site folder SITE anew: the files FILES, the folder FONTS as fonts/, and for each
# program of PROGRAMS (its .js as the build made it) the program's files beside it: the .js,
# the .wasm and, where this Emscripten makes one, the .worker.js of its threads, which the
# program's page then names to its start-up (boot.js) as data-threads, and asks for early.
file(REMOVE_RECURSE ${SITE})
file(MAKE_DIRECTORY ${SITE})
file(COPY ${FILES} DESTINATION ${SITE})
file(COPY ${FONTS}/ DESTINATION ${SITE}/fonts)
file(GLOB pages ${SITE}/*.html)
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
  if(EXISTS ${folder}/${name}.worker.js)
    foreach(page ${pages})
      file(READ ${page} text)
      string(REPLACE "data-program=\"${name}.js\"" "data-program=\"${name}.js\" data-threads=\"${name}.worker.js\""
             text "${text}")
      string(REPLACE "<link rel=\"preload\" href=\"${name}.wasm\""
             "<link rel=\"preload\" href=\"${name}.worker.js\" as=\"fetch\" crossorigin=\"anonymous\">\n<link rel=\"preload\" href=\"${name}.wasm\""
             text "${text}")
      file(WRITE ${page} "${text}")
    endforeach()
  endif()
endforeach()
