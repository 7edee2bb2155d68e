# orrim_check_battle_server(<setting>)
#
# The club's battle server is written "host" or "host:port", the port from 1
# to 65535. Any other setting stops the configure step with a message that
# names ORRIM_BATTLE_SERVER, rather than building a program that would take
# it for a host name with a colon in it. common/battleserver.cpp reads the
# same form.
function(orrim_check_battle_server setting)
  set(valid FALSE)
  if(setting MATCHES "^[^:]+$")
    set(valid TRUE)
  elseif(setting MATCHES "^[^:]+:([0-9]+)$")
    if(CMAKE_MATCH_1 GREATER_EQUAL 1 AND CMAKE_MATCH_1 LESS_EQUAL 65535)
      set(valid TRUE)
    endif()
  endif()
  if(NOT valid)
    message(FATAL_ERROR "ORRIM_BATTLE_SERVER is \"${setting}\": it must be host or host:port, "
                        "with a port from 1 to 65535")
  endif()
endfunction()

# As a script: cmake -DORRIM_BATTLE_SERVER=<setting> -P BattleServerSetting.cmake
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  orrim_check_battle_server("${ORRIM_BATTLE_SERVER}")
endif()
