# Writes the shells' completion scripts that sjt makes from its command table (`sjt completions
# SHELL`) into OUTPUT_DIR: sjt for bash, _sjt for zsh, sjt.fish for fish. Run by the build with
# -DSJT=path/to/sjt -DOUTPUT_DIR=folder.
foreach(pair "bash;sjt" "zsh;_sjt" "fish;sjt.fish")
  list(GET pair 0 shell)
  list(GET pair 1 name)
  execute_process(COMMAND ${SJT} completions ${shell} OUTPUT_FILE ${OUTPUT_DIR}/${name}.new RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "sjt completions ${shell} failed (${status})")
  endif()
  file(RENAME ${OUTPUT_DIR}/${name}.new ${OUTPUT_DIR}/${name})
endforeach()
