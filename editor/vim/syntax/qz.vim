" Vim syntax file for qz input, with the default quotes (` and ') and
" comments (# to the end of the line). Text read after changequote or
" changecom is still highlighted with these.

if exists("b:current_syntax")
  finish
endif

let s:cpo_save = &cpo
set cpo&vim

" qz's words are ASCII letters, digits and "_", whatever 'iskeyword' says.
syn iskeyword 48-57,65-90,95,97-122
syn case match
" A quote can span a whole library of definitions, so only a scan from the
" top of the file knows whether a line starts inside one.
syn sync fromstart

" Every builtin of qz's table; the tests compare these lists with it.
syn keyword qzBuiltin __file__ __line__ __program__ builtin changecom
syn keyword qzBuiltin changequote debugmode debugfile decr define defn
syn keyword qzBuiltin divert divnum dumpdef errprint esyscmd eval format
syn keyword qzBuiltin ifdef ifelse include incr index indir len qzexit
syn keyword qzBuiltin qzwrap maketemp mkstemp patsubst popdef pushdef
syn keyword qzBuiltin regexp shift sinclude substr syscmd sysval traceoff
syn keyword qzBuiltin traceon translit undefine undivert

" dnl discards the rest of its line as raw text: a quote or a parenthesis
" there opens nothing. In quoted text it is only a name, since the line it
" will discard is not the one it is written on.
syn keyword qzDnl dnl nextgroup=qzDnlText
syn match qzDnlText contained ".*"
syn keyword qzQuotedDnl contained dnl

syn match qzComment "#.*"

" $1, $#, $* and $@: the references a macro's body makes to its arguments.
" Bodies are quoted or stand in an argument list, so only there.
syn match qzArgRef contained "\$\%(\d\+\|[#*@]\)"

" Numbers as eval reads them, not when they are part of a word.
syn match qzNumber "[A-Za-z0-9_]\@1<!\%(0[xX]\x*\|0[bB][01]*\|\d\+\)[A-Za-z0-9_]\@!"
syn match qzNumber "[A-Za-z0-9_]\@1<!0[rR]\d\+:[0-9A-Za-z]*[A-Za-z0-9_]\@!"

syn cluster qzText contains=qzComment,qzDnl,qzQuote,qzBuiltin,qzNumber,qzArgs

" Quotes nest; comments do not start inside them.
syn region qzQuote start="`" end="'"
      \ contains=qzQuote,qzBuiltin,qzQuotedDnl,qzArgRef,qzNumber

" An argument list opens only right after a word; inside it parentheses
" count, as qz counts them to find the end of the list. (A "(" that could
" start both regions confuses Vim's scan from the top: it left the list
" open for the rest of the file.)
syn region qzArgs transparent start="[A-Za-z0-9_]\@1<=(" end=")"
      \ contains=@qzText,qzArgRef,qzParens
syn region qzParens transparent contained start="[A-Za-z0-9_]\@1<!(" end=")"
      \ contains=@qzText,qzArgRef,qzParens

hi def link qzComment Comment
hi def link qzDnlText Comment
hi def link qzQuote String
hi def link qzBuiltin Statement
hi def link qzDnl qzBuiltin
hi def link qzQuotedDnl qzBuiltin
hi def link qzArgRef Identifier
hi def link qzNumber Number

let b:current_syntax = "qz"

let &cpo = s:cpo_save
unlet s:cpo_save
