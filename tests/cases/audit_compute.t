# Boundaries of eval, format, the text builtins and the file builtins that
# the topic files leave open.

=== an arithmetic error ends the parse at once, leaving the rest as excess input
--- stdin
eval(1 || 1/0*3)
eval(0 && `(1%0)')
eval(1 || 1/0 = 1)
eval(1 || 1/0 + 2)
eval(1 || 2 ** -1) eval(1 || 0 ** 0) eval(0 && 5 ** -2) eval(1 || 2*3/0)
--- stdout




1 1 0 1
--- stderr
qz:stdin:1: bad expression in eval (excess input): 1 || 1/0*3
qz:stdin:2: bad expression in eval (excess input): 0 && (1%0)
qz:stdin:3: bad expression in eval (excess input): 1 || 1/0 = 1
qz:stdin:4: bad expression in eval (excess input): 1 || 1/0 + 2

=== an assignment operator after a dropped error is still an invalid operator
status: 1
--- stdin
eval(1 || 1/0 += 1)
--- stdout

--- stderr
qz:stdin:1: invalid operator in eval: 1 || 1/0 += 1

=== operators next to = and unlexable characters after an operator
--- stdin
eval(2 **= 3)
eval(1 =)
eval(-$)
eval(`($')
eval(1 || $)
eval(1 ** $)
--- stdout






--- stderr
qz:stdin:1: bad expression in eval: 2 **= 3
qz:stdin:2: bad expression in eval: 1 =
qz:stdin:3: bad expression in eval (bad input): -$
qz:stdin:4: bad expression in eval (bad input): ($
qz:stdin:5: bad expression in eval (bad input): 1 || $
qz:stdin:6: bad expression in eval (bad input): 1 ** $

=== explicit radix digits: leading zeros, long runs, digits beyond the radix
--- stdin
eval(0r0016:f) eval(0r036:Z) eval(0r1:000)
eval(0r99999999999:1)
eval(0r2:102)
eval(0r1:11011)
eval(0r16)
--- stdout
15 35 0




--- stderr
qz:stdin:2: bad expression in eval: 0r99999999999:1
qz:stdin:3: bad expression in eval (excess input): 0r2:102
qz:stdin:4: bad expression in eval (excess input): 0r1:11011
qz:stdin:5: bad expression in eval: 0r16

=== a rejected conversion character is consumed, the text after it is kept
--- stdin
[format(%5%|)]
[format(%1$d, 3)]
[format(%lld, 3)]
[format(%hhhd, 3)]
--- stdout
[|]
[d]
[d]
[d]
--- stderr
qz:stdin:1: Warning: unrecognized specifier in `%5%|'
qz:stdin:2: Warning: unrecognized specifier in `%1$d'
qz:stdin:3: Warning: unrecognized specifier in `%lld'
qz:stdin:4: Warning: unrecognized specifier in `%hhhd'

=== patsubst: an empty match right after a longer one, and at the very end
--- stdin
patsubst(`hello', `l*', `-')
patsubst(`aaa', `a*', `<\&>')
--- stdout
-h-e--o-
<aaa><>

=== mkstemp and maketemp name the builtin as called
args: -P
--- stdin
[qz_mkstemp(`no/such/dirXXXXXX')]
[qz_maketemp(`no/such/dirXXXXXX')]
--- stdout
[]
[]
--- stderr
qz:stdin:1: qz_mkstemp: cannot create tempfile `no/such/dirXXXXXX': No such file or directory
qz:stdin:2: qz_maketemp: cannot create tempfile `no/such/dirXXXXXX': No such file or directory
