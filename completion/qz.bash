# bash completion for qz                                 -*- shell-script -*-
#
# Installed as share/bash-completion/completions/qz, where bash-completion
# loads it the first time `qz' is completed; it can also be sourced by hand.
# It needs nothing but bash itself.

# The options `qz --help' shows, and the argument each takes: the kind of
# word it is (name, file, dir, number, flags, regexp) after a colon, with a
# "?" in front when the argument is optional (long form only, given as
# --option=ARG).
_qz_long_options='help version fatal-warnings interactive prefix-builtins
quiet silent warn-macro-sequence:?regexp define:name include:dir synclines
undefine:name zyx traditional hashsize:number nesting-limit:number
freeze-state:file reload-state:file depfile:file deptarget:name phony-deps
backtrace debug:?flags debugfile:?file arglength:number profile:file
trace:name'
# Options that qz still accepts but does not show; they are never offered,
# but their arguments are completed.
_qz_hidden_long_options='error-output:file diversions:text word-regexp:regexp'
_qz_short_options='E i P Q D:name I:dir s U:name g G H:number L:number F:file
R:file d:?flags l:number t:name'
_qz_hidden_short_options='e o:file B:text S:text T:text N:text'
_qz_debug_flags='a c e f i l p q t x V'

# Prints the argument kind of the long option named by $1 (a name as typed,
# which may be any unambiguous prefix), "-" for one without an argument, or
# nothing when it names no option or more than one.
_qz_long_kind()
{
  local spec found=
  for spec in $_qz_long_options $_qz_hidden_long_options; do
    if [[ ${spec%%:*} == "$1" ]]; then
      found=$spec
      break
    elif [[ ${spec%%:*} == "$1"* ]]; then
      # A prefix of two options is ambiguous, unless one is named exactly.
      [[ -n $found ]] && found=ambiguous || found=$spec
    fi
  done
  case $found in
    '' | ambiguous) ;;
    *:*) printf '%s\n' "${found#*:}" ;;
    *) printf '%s\n' - ;;
  esac
}

# The argument kind of the short option letter $1, "-" or nothing, as above.
_qz_short_kind()
{
  local spec
  for spec in $_qz_short_options $_qz_hidden_short_options; do
    if [[ ${spec:0:1} == "$1" ]]; then
      if [[ $spec == *:* ]]; then
        printf '%s\n' "${spec#*:}"
      else
        printf '%s\n' -
      fi
      return
    fi
  done
}

# Fills COMPREPLY with the completions of the text $2 as an argument of the
# kind $1, each with $3 in front (the part of the word before the argument).
_qz_complete_argument()
{
  local kind=${1#\?} text=$2 prefix=$3 word letter
  COMPREPLY=()
  case $kind in
    file | dir)
      local action=-f
      [[ $kind == dir ]] && action=-d
      while IFS= read -r word; do
        COMPREPLY+=("$prefix$word")
      done < <(compgen "$action" -- "$text")
      # Let readline mark directories and quote odd characters, which it
      # can do only when the completed word is the name alone.
      [[ -z $prefix ]] && compopt -o filenames 2>/dev/null
      ;;
    flags)
      # The letters not typed yet, each as one more completion; V stands
      # for all of them.
      [[ $text == *[!acefilpqtxV]* ]] && return
      COMPREPLY=("$prefix$text")
      [[ $text == *V* ]] && return
      for letter in $_qz_debug_flags; do
        [[ $text == *"$letter"* ]] || COMPREPLY+=("$prefix$text$letter")
      done
      ;;
  esac
  # Names, numbers and the other kinds have no list to choose from.
}

# Fills COMPREPLY with the options that start with $1.
_qz_complete_option()
{
  local spec name
  COMPREPLY=()
  if [[ $1 != --* ]]; then
    for spec in $_qz_short_options; do
      name=-${spec:0:1}
      [[ $name == "$1"* ]] && COMPREPLY+=("$name")
    done
  fi
  for spec in $_qz_long_options; do
    name=--${spec%%:*}
    # A required argument is typed after "=", so the word does not end yet.
    [[ $spec == *:[!?]* ]] && name+==
    [[ $name == "$1"* ]] && COMPREPLY+=("$name")
  done
  if [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]]; then
    compopt -o nospace 2>/dev/null
  fi
}

_qz()
{
  local cword=$COMP_CWORD
  local -a words=("${COMP_WORDS[@]}")
  local cur=${words[cword]} i j word kind

  # With "=" among the word breaks (the default), --option=value reaches
  # us as three words: join them again.  Bash then replaces only the part
  # after the "=", so the completions must not repeat what comes before it.
  local before_value=
  if [[ $cur == = && ${words[cword - 1]} == --?* ]]; then
    cur=${words[cword - 1]}=
    ((cword--))
  elif ((cword >= 2)) && [[ ${words[cword - 1]} == = &&
    ${words[cword - 2]} == --?* ]]; then
    cur=${words[cword - 2]}=$cur
    ((cword -= 2))
  elif [[ $cur == --*=* ]]; then
    before_value=${cur%%=*}=
  fi

  # What the words before the cursor leave pending: the argument of an
  # option, or after "--" nothing but file names.
  local pending= operands_only=
  for ((i = 1; i < cword; i++)); do
    word=${words[i]}
    if [[ -n $pending ]]; then
      pending=
    elif [[ $word == -- ]]; then
      operands_only=yes
      break
    elif [[ $word == --?* ]]; then
      if [[ ${words[i + 1]} == = ]]; then
        ((i += 2)) # --option = value, split at the "="
      elif [[ $word != *=* ]]; then
        kind=$(_qz_long_kind "${word#--}")
        [[ -n $kind && $kind != - && $kind != \?* ]] && pending=$kind
      fi
    elif [[ $word == -?* ]]; then
      # A cluster of letters: the first one that takes an argument takes
      # the rest of the word, or the next word when nothing follows it.
      for ((j = 1; j < ${#word}; j++)); do
        kind=$(_qz_short_kind "${word:j:1}")
        if [[ -n $kind && $kind != - ]]; then
          [[ $((j + 1)) -eq ${#word} && $kind != \?* ]] && pending=$kind
          break
        fi
      done
    fi
  done

  if [[ -n $pending ]]; then
    _qz_complete_argument "$pending" "$cur" ""
  elif [[ -n $operands_only || $cur != -* ]]; then
    _qz_complete_argument file "$cur" ""
  elif [[ $cur == --*=* ]]; then
    word=${cur%%=*}
    kind=$(_qz_long_kind "${word#--}")
    COMPREPLY=()
    [[ -n $kind && $kind != - ]] &&
      _qz_complete_argument "$kind" "${cur#*=}" "$before_value"
  elif [[ $cur == - || $cur == --* ]]; then
    _qz_complete_option "$cur"
  else
    # A cluster of short options; an argument attached to its letter is
    # completed with the letters in front.
    for ((i = 1; i < ${#cur}; i++)); do
      kind=$(_qz_short_kind "${cur:i:1}")
      if [[ -n $kind && $kind != - ]]; then
        _qz_complete_argument "$kind" "${cur:i+1}" "${cur:0:i+1}"
        return 0
      fi
    done
    # Letters without arguments: the word is complete as it is.
    COMPREPLY=("$cur")
  fi
  return 0
}

complete -F _qz qz
