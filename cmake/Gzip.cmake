# Compresses one file as Debian wants its manual pages and changelogs: gzip at
# its highest level, with no file name or time stamp in the header, so the
# same input always gives the same bytes.
#
#   cmake -DGZIP=gzip -DIN=FILE -DOUT=FILE.gz -P Gzip.cmake
execute_process(COMMAND "${GZIP}" -9 -n -c "${IN}" OUTPUT_FILE "${OUT}.tmp" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUT}.tmp")
  message(FATAL_ERROR "gzip ${IN} failed: ${rc}")
endif()
file(RENAME "${OUT}.tmp" "${OUT}")
