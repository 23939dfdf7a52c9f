# bash completion for trombulato-render, trombulato-play and trombulato-run: their options, the
# values some of them take, module files, and for trombulato-run the command after --. One file
# serves all three; it is installed under each program's name.

# The values of the options the programs share, for the word before the cursor. True when it is
# one of them (COMPREPLY then holds its values, or nothing for a free number).
_trombulato_shared_value() {
  case $prev in
    --effects) COMPREPLY=($(compgen -d -- "$cur")) ;;
    --device) COMPREPLY=($(compgen -W "none default" -- "$cur")) ;;
    --stereo) COMPREPLY=($(compgen -W "0 50 100 150 200" -- "$cur")) ;;
    --repeat) COMPREPLY=($(compgen -W "-1 0 1 2 3" -- "$cur")) ;;
    --ultrasnd) COMPREPLY=($(compgen -W "220,1,1,7,5 240,1,1,7,5" -- "$cur")) ;;
    -o|--output|--trace|--ticks) COMPREPLY=($(compgen -f -- "$cur")) ;;
    --seconds|--seek|--start|--gain|--wait) ;;
    *) return 1 ;;
  esac
  return 0
}

# The options given when the word starts with a dash, else files.
_trombulato_options_or_files() {
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$1" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}

_trombulato_render() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  _trombulato_shared_value && return
  case $prev in
    --format)
      COMPREPLY=($(compgen -W "wav flac ogg opus mp3 aiff raw" -- "$cur"))
      return ;;
    --rate)
      COMPREPLY=($(compgen -W "native 8000 11025 16000 22050 24000 32000 44100 48000 96000" -- "$cur"))
      return ;;
    --resampler)
      COMPREPLY=($(compgen -W "fast best" -- "$cur"))
      return ;;
  esac
  _trombulato_options_or_files "-o --output --format --rate --resampler --trace --ticks --seconds
    --start --seek --repeat --gain --stereo --ultrasnd --info --json --force --help --version"
}

_trombulato_play() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
  _trombulato_shared_value && return
  _trombulato_options_or_files "--start --seek --repeat --gain --stereo --ultrasnd --device
    --effects --force --help --version"
}

_trombulato_run() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i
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
  _trombulato_shared_value && return
  _trombulato_options_or_files "-- --wait --quiet-fail --force --effects --device --banner --trace
    --start --repeat --gain --stereo --ultrasnd --help --version"
}

complete -o filenames -F _trombulato_render trombulato-render
complete -o filenames -F _trombulato_play trombulato-play
complete -o filenames -F _trombulato_run trombulato-run
