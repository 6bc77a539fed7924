# Fills OUT with seeds for the fuzz target: the reader's sample object and
# archive (SEEDGEN), and the objects SCRIVET makes of the SOURCES in both
# byte orders. Sources that do not assemble (error tests) give nothing.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(COMMAND ${SEEDGEN} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${SEEDGEN} failed")
endif()
foreach(src ${SOURCES})
  get_filename_component(name ${src} NAME_WE)
  get_filename_component(dir ${src} DIRECTORY)
  foreach(arch ppc64 ppc64le)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env ZUARCH=${arch} ZUOS=linux
                            ${SCRIVET} -I ${dir} -o ${OUT}/${name}.${arch}.9 ${src}
                    WORKING_DIRECTORY ${dir} OUTPUT_QUIET ERROR_QUIET)
  endforeach()
endforeach()
