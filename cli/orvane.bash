# bash completion for orvane: commands, their options, the values options
# take, and file names everywhere else.

_orvane() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD-1]}
  COMPREPLY=()
  if ((COMP_CWORD == 1)); then
    mapfile -t COMPREPLY < <(compgen -W "convert render info play help --help --version" -- "$cur")
    return
  fi
  case $prev in
    --format) mapfile -t COMPREPLY < <(compgen -W "wav flac ogg opus mp3" -- "$cur"); return ;;
    --interpolation) mapfile -t COMPREPLY < <(compgen -W "sinc8 cubic linear none" -- "$cur"); return ;;
    --bits) mapfile -t COMPREPLY < <(compgen -W "16 24" -- "$cur"); return ;;
    --rate) mapfile -t COMPREPLY < <(compgen -W "22050 44100 48000 96000" -- "$cur"); return ;;
    --out-dir) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- "$cur"); return ;;
    --seconds | --loops | --fade | --quality | --jobs | --repeat | --song) return ;;
  esac
  local options
  case ${COMP_WORDS[1]} in
    help) ((COMP_CWORD == 2)) &&
      mapfile -t COMPREPLY < <(compgen -W "convert render info play" -- "$cur")
      return ;;
    convert) options="--out-dir --jobs --song --all-songs --help" ;;
    render) options="--format --quality --seconds --loops --fade --rate --bits --float
                     --interpolation --song --out-dir --jobs --help" ;;
    info) options="--json --help" ;;
    play) options="--repeat --interpolation --song --help" ;;
    *) return ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  fi
  # Anything else is a file name: bash's own completion (-o default) fills it in.
}
complete -o default -F _orvane orvane
