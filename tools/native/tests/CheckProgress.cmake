# Runs PROGRAM and fails unless it exits 0 with exactly its OK line as output.
execute_process(COMMAND ${PROGRAM} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc STREQUAL "0" OR NOT out STREQUAL "TQvEngine progress OK\n" OR NOT err STREQUAL "")
  message(FATAL_ERROR "test_engine_progress: exit ${rc}\nstdout:\n${out}\nstderr:\n${err}")
endif()
