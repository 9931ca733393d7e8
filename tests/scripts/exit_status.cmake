# SPDX-License-Identifier: GPL-3.0-or-later
# Runs PROGRAM with the words in ARGS and checks its exit status is STATUS and that it
# printed nothing on standard output (nothing ran).
#   cmake -DPROGRAM=... -DARGS="a;b" -DSTATUS=N -P exit_status.cmake
cmake_policy(VERSION 3.25)
execute_process(COMMAND "${PROGRAM}" ${ARGS} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT "${status}" STREQUAL "${STATUS}")
  message(FATAL_ERROR "exit status ${status}, not ${STATUS}\n${err}")
endif()
if(NOT "${out}" STREQUAL "")
  message(FATAL_ERROR "printed on standard output:\n${out}")
endif()
