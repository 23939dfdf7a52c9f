# bash completion for trombulato-run: its options and the values some of them take, a module
# file, and after -- the command as bash completes any command.
_trombulato_run() {
  local cur prev i
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      # The command's own words: completed as if it were typed alone where bash-completion is
      # there to do it, else a command name and then files.
      if declare -F _command_offset >/dev/null; then
        _command_offset $((i + 1))
      elif ((COMP_CWORD == i + 1)); then
        COMPREPLY=($(compgen -c -- "$cur"))
      else
        COMPREPLY=($(compgen -f -- "$cur"))
      fi
      return
    fi
  done
  case $prev in
    --effects)
      COMPREPLY=($(compgen -d -- "$cur"))
      return ;;
    --trace)
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    --device)
      COMPREPLY=($(compgen -W "none default" -- "$cur"))
      return ;;
    --stereo)
      COMPREPLY=($(compgen -W "0 50 100 150 200" -- "$cur"))
      return ;;
    --repeat)
      COMPREPLY=($(compgen -W "-1 0 1 2 3" -- "$cur"))
      return ;;
    --ultrasnd)
      COMPREPLY=($(compgen -W "220,1,1,7,5 240,1,1,7,5" -- "$cur"))
      return ;;
    --wait|--start|--gain)
      return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "-- --wait --quiet-fail --force --effects --device --banner --trace
      --start --repeat --gain --stereo --ultrasnd --help --version" -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _trombulato_run trombulato-run
