# sonvale_fail_on_findings(<title> <findings>): what the source checks share, failing the configure
# step or the script with the title and one line per finding, when there is any.
function(sonvale_fail_on_findings title findings)
  if(findings)
    list(JOIN findings "\n  " lines)
    message(FATAL_ERROR "${title}:\n  ${lines}")
  endif()
endfunction()
