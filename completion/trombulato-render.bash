# bash completion for trombulato-render: its options, the values some of them take, and files.
_trombulato_render() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    -o|--output|--trace|--ticks)
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    --format)
      COMPREPLY=($(compgen -W "wav flac ogg opus mp3 aiff raw" -- "$cur"))
      return ;;
    --rate)
      COMPREPLY=($(compgen -W "native 8000 11025 16000 22050 24000 32000 44100 48000 96000" -- "$cur"))
      return ;;
    --resampler)
      COMPREPLY=($(compgen -W "fast best" -- "$cur"))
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
    --seconds|--seek|--start|--gain)
      return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "-o --output --format --rate --resampler --trace --ticks --seconds
      --start --seek --repeat --gain --stereo --ultrasnd --info --json --force --help --version"
      -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _trombulato_render trombulato-render
