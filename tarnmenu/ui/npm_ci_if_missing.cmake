# Installs the front end's Node packages from the committed lock file when they are missing.
if(NOT IS_DIRECTORY "${UI_DIR}/node_modules")
  execute_process(COMMAND "${NPM}" ci --no-audit --no-fund
    WORKING_DIRECTORY "${UI_DIR}" COMMAND_ERROR_IS_FATAL ANY)
endif()
