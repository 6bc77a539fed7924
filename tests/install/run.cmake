# Installs the build into a fresh prefix, then builds and runs a project
# outside the tree against it: the installed assembler assembles a source; a
# request for another major version of the package, or for a component, is
# refused; and a program that links through a shared library built on
# loomer::loomer (found by a version request, with no C++ standard set by the
# project, and with headers of its own named like the package's on its
# include path) links an object into the image the same program built in the
# tree (LINK_APP) makes of it.
#
# Set: BUILD_DIR, APP_DIR, WORK_DIR, OBJGEN, LINK_APP, CXX, GENERATOR, FLAGS (compile
# and link flags the build's libraries need, e.g. the sanitizers').
function(step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
step("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

file(WRITE ${WORK_DIR}/t.s "TEXT f(SB),$0\nMOVD $1, R3\nRET\n")
step("installed scrivet" ${CMAKE_COMMAND} -E env ZUARCH=ppc64 ZUOS=linux
     ${prefix}/bin/scrivet -o ${WORK_DIR}/t.9 ${WORK_DIR}/t.s)
if(NOT EXISTS ${WORK_DIR}/t.9)
  message(FATAL_ERROR "installed scrivet wrote no object")
endif()

# A project of its own whose find_package(loomer ARGS) must fail with a message
# matching the pattern.
function(refused name args pattern why)
  file(WRITE ${WORK_DIR}/${name}/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.20)\nproject(${name} NONE)\nfind_package(loomer ${args})\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK_DIR}/${name} -B ${WORK_DIR}/${name}/build -G ${GENERATOR}
                  -DCMAKE_PREFIX_PATH=${prefix}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0 OR NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "find_package(loomer ${args}) was not refused ${why} (${rc}):\n${out}")
  endif()
endfunction()
# The package is of major version 0: a request for another major version finds
# nothing.
refused(probe "1.0 CONFIG REQUIRED" "version: 0\\.1\\.0" "for its version")
# The package has no components: a required one is not found, by name.
refused(probe_component "CONFIG REQUIRED COMPONENTS no_such_part" "no_such_part" "for the component")

step("configure of the outside project" ${CMAKE_COMMAND} -S ${APP_DIR} -B ${WORK_DIR}/app -G ${GENERATOR}
     -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix}
     "-DCMAKE_CXX_FLAGS=${FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${FLAGS}" "-DCMAKE_SHARED_LINKER_FLAGS=${FLAGS}")
step("build of the outside project" ${CMAKE_COMMAND} --build ${WORK_DIR}/app)

step("object generator" ${OBJGEN} ${WORK_DIR}/main.o)
step("program built in the tree" ${LINK_APP} ${WORK_DIR}/main.o ${WORK_DIR}/expect.out)
step("outside program" ${WORK_DIR}/app/link_app ${WORK_DIR}/main.o ${WORK_DIR}/a.out)
file(SHA256 ${WORK_DIR}/expect.out want)
file(SHA256 ${WORK_DIR}/a.out got)
file(SIZE ${WORK_DIR}/a.out size)
if(NOT got STREQUAL want OR size EQUAL 0)
  message(FATAL_ERROR "the outside program's image differs from the tree's (${size} bytes)")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
