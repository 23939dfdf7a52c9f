# bash completion for trombulato-render, trombulato-play, trombulato-run and trombulato-ctl: their
# options, the values some of them take, module files, for trombulato-run the command after --,
# and for trombulato-ctl the control socket's requests. One file serves all four; it is installed
# under each program's name.

# The word being completed as the shell will read it: its backslashes and quotes taken away, so
# that "my\ s" and "'my s" both name what starts with "my s". Nothing in it is run or expanded
# but a leading ~/.
_trombulato_dequote() {
  local in=$1 out= quote= c i
  for ((i = 0; i < ${#in}; i++)); do
    c=${in:i:1}
    if [[ $quote == "'" ]]; then
      if [[ $c == "'" ]]; then quote=; else out+=$c; fi
    elif [[ $c == '\' ]]; then
      ((i++))
      c=${in:i:1}
      # Within double quotes a backslash escapes only these; before others it stays.
      if [[ $quote == '"' && $c != [\"\\\$\`] ]]; then out+='\'; fi
      out+=$c
    elif [[ $c == '"' ]]; then
      if [[ $quote == '"' ]]; then quote=; else quote='"'; fi
    elif [[ $c == "'" && -z $quote ]]; then
      quote="'"
    else
      out+=$c
    fi
  done
  [[ $out == '~/'* ]] && out=$HOME/${out:2}
  printf '%s' "$out"
}

# The names that start with the word, one to a reply however many spaces they hold: files and
# folders, or folders alone with -d. The shell quotes them as it puts them on the line.
_trombulato_names() {
  local kind=-f word
  [[ $1 == -d ]] && kind=-d
  word=$(_trombulato_dequote "$cur")
  mapfile -t COMPREPLY < <(compgen "$kind" -- "$word")
}

# The words of a list that start with the word.
_trombulato_words() {
  mapfile -t COMPREPLY < <(compgen -W "$1" -- "$cur")
}

# The word before the cursor and the one being completed, with --option=value taken as
# "--option value" (the shell breaks words at the =).
_trombulato_words_at_cursor() {
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then
    prev=${COMP_WORDS[COMP_CWORD-2]}
  fi
}

# The values of the options the programs share, for the word before the cursor. True when it is
# one of them (COMPREPLY then holds its values, or nothing for a free number).
_trombulato_shared_value() {
  case $prev in
    --effects|--extract-samples) _trombulato_names -d ;;
    --mute|--solo) _trombulato_words "1 2 3 4 5 6 7 8" ;;
    --device) _trombulato_words "none default" ;;
    --latency) _trombulato_words "low normal" ;;
    --stereo) _trombulato_words "0 50 100 150 200 300 400" ;;
    --limiter) _trombulato_words "on off" ;;
    --rules) _trombulato_words "card tracker" ;;
    --repeat) _trombulato_words "-1 0 1 2 3" ;;
    --ultrasnd) _trombulato_words "0x210 0x220 0x230 0x240 0x250 0x260" ;;
    -o|--output|--trace|--ticks) _trombulato_names ;;
    --seconds|--seek|--start|--gain|--wait|--jobs) COMPREPLY=() ;;
    *) return 1 ;;
  esac
  return 0
}

# The options given when the word starts with a dash, else files.
_trombulato_options_or_files() {
  if [[ $cur == -* ]]; then
    _trombulato_words "$1"
  else
    _trombulato_names
  fi
}

_trombulato_render() {
  local cur prev
  _trombulato_words_at_cursor
  _trombulato_shared_value && return
  case $prev in
    --format) _trombulato_words "wav flac ogg opus mp3 aiff raw"; return ;;
    --rate) _trombulato_words "native 8000 11025 16000 22050 24000 32000 44100 48000 96000"; return ;;
    --normalize) _trombulato_words "-1 -3 -6"; return ;;
    --resampler) _trombulato_words "fast best"; return ;;
    --quality) _trombulato_words "0 1 2 3 4 5 6 7 8 9 10"; return ;;
  esac
  _trombulato_options_or_files "-o --output --format --rate --resampler --jobs --trace --ticks
    --seconds --like-a-tracker --rules --start --seek --repeat --gain --limiter --stereo --ultrasnd
    --mute --solo --normalize --info --json --extract-samples --split-channels --quality --tags
    --no-tags --force -q --quiet -v --verbose --help --version"
}

_trombulato_play() {
  local cur prev
  _trombulato_words_at_cursor
  _trombulato_shared_value && return
  _trombulato_options_or_files "--like-a-tracker --rules --start --seek --repeat --gain --limiter
    --stereo --ultrasnd --mute --solo --device --latency --effects --force -r --recursive --shuffle
    -q --quiet -v --verbose
    --help --version"
}

_trombulato_run() {
  local cur prev i
  _trombulato_words_at_cursor
  for ((i = 1; i < COMP_CWORD; i++)); do
    if [[ ${COMP_WORDS[i]} == -- ]]; then
      # The command's own words: completed as if it were typed alone where bash-completion is
      # there to do it, else a command name and then files.
      if declare -F _command_offset >/dev/null; then
        _command_offset $((i + 1))
      elif ((COMP_CWORD == i + 1)); then
        mapfile -t COMPREPLY < <(compgen -c -- "$cur")
      else
        _trombulato_names
      fi
      return
    fi
  done
  _trombulato_shared_value && return
  _trombulato_options_or_files "-- --wait --quiet-fail --force --effects --device --latency --banner
    --trace --like-a-tracker --rules --start --repeat --gain --limiter --stereo --ultrasnd --mute
    --solo -q --quiet -v --verbose --help --version"
}

_trombulato_ctl() {
  local cur prev i request=
  _trombulato_words_at_cursor
  if [[ $prev == --socket ]]; then
    _trombulato_names
    return
  fi
  # The request is the first word that is no option (nor --socket's value).
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --socket) ((i++)) ;;
      -*) ;;
      *) request=${COMP_WORDS[i]}; break ;;
    esac
  done
  case $request in
    '')
      if [[ $cur == -* ]]; then
        _trombulato_words "--socket --json -q --quiet -v --verbose --help --version"
      else
        _trombulato_words "status effect pause resume stop gain"
      fi ;;
    status) [[ " ${COMP_WORDS[*]:1:COMP_CWORD-1} " != *" --json "* ]] && _trombulato_words "--json" ;;
    gain) ((COMP_CWORD == i + 1)) && _trombulato_words "-12 -6 -3 0 3 6" ;;
    *) COMPREPLY=() ;;
  esac
}

complete -o filenames -F _trombulato_render trombulato-render
complete -o filenames -F _trombulato_play trombulato-play
complete -o filenames -F _trombulato_run trombulato-run
complete -o filenames -F _trombulato_ctl trombulato-ctl
