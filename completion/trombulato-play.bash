# bash completion for trombulato-play: its options, the values some of them take, and files.
_trombulato_play() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    --effects)
      COMPREPLY=($(compgen -d -- "$cur"))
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
    --seek|--start|--gain)
      return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "--start --seek --repeat --gain --stereo --ultrasnd --device
      --effects --force --help --version" -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _trombulato_play trombulato-play
