# cmake -DTEMPLATE=<registry template> -DSANDBOX=<folder> -P prepare_sandbox.cmake
# A fresh sandbox for one run of a Java suite: a copy of the registry
# template and an empty debugger output.
file(REMOVE_RECURSE ${SANDBOX})
file(MAKE_DIRECTORY ${SANDBOX}/registry)
file(COPY ${TEMPLATE}/ DESTINATION ${SANDBOX}/registry)
file(WRITE ${SANDBOX}/debug-output.log "")
