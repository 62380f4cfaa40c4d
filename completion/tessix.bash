# Bash completion for tessix.
#
# Completes the options; a folder right after -R or -O, which take the rest
# of their word as the directory (-Rcarsets/, also in a group: -aRcarsets/);
# a palette file (.pal, .act, .gpl, .bmp, .pcx, .png in any letter case) or
# a folder to look into right after -P, which takes the rest of its word as
# the file (-Pgame.pal); nothing after -i, whose word is an image's name
# (-iSKYLINE); and otherwise the archive names: files ending in .bfa in any
# letter case, offered as they are named, and folders to look into.
#
# It uses bash's own builtins only, not the bash-completion package's
# helpers, so it also works without that package: source this file, for
# example from ~/.bashrc.

_tessix() {
  local cur=${COMP_WORDS[COMP_CWORD]} name
  COMPREPLY=()
  if [[ $cur == -* ]]; then
    local group=${cur%%[ROPi]*}
    # After -i the rest of the word is an image's name, R, O and P included.
    if [[ $cur != --* && ${cur:${#group}:1} == i ]]; then
      return 0
    fi
    if [[ $cur != --* && $group != "$cur" ]]; then
      local head=${cur:0:${#group}+1}
      # The word goes on into the folder: no space after its "/".
      compopt -o nospace
      while IFS= read -r name; do
        COMPREPLY+=("$head$name/")
      done < <(compgen -d -- "${cur:${#head}}")
      if [[ ${cur:${#group}:1} == P ]]; then
        while IFS= read -r name; do
          [[ -f $name ]] || continue
          case ${name,,} in
            *.pal | *.act | *.gpl | *.bmp | *.pcx | *.png) COMPREPLY+=("$head$name") ;;
          esac
        done < <(compgen -f -- "${cur:${#head}}")
      fi
      return 0
    fi
    local option
    for option in -a -l -p -g -k -P -r -R -O -u -f -n -i -y -j -h --help --version; do
      [[ $option == "$cur"* ]] && COMPREPLY+=("$option")
    done
    return 0
  fi
  # With -o filenames bash quotes the names and puts "/" after a folder.
  while IFS= read -r name; do
    if [[ -d $name || ${name,,} == *.bfa ]]; then
      COMPREPLY+=("$name")
    fi
  done < <(compgen -f -- "$cur")
  return 0
}
complete -o filenames -F _tessix tessix
