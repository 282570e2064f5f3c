# eval, incr and decr: 32-bit wrap-around arithmetic, radix and width
# output, and the exact diagnostics of malformed expressions.

=== operators, precedence and associativity
--- stdin
eval(1+2*3) eval((1+2)*3) eval(10-3-2) eval(100/10/5) eval(2*3**2)
eval(2 ** 3 ** 2) eval(-2 ** 2) eval(2 ** 0) eval(-5 ** 0) eval((-3) ** 3)
eval(1 == 2 == 0) eval(1 < 2 < 3) eval(3 > 2 > 1) eval(2 != 3) eval(2 >= 2) eval(2 <= 1)
eval(1 | 2 ^ 3 & 6) eval(12 & 10) eval(12 | 3) eval(12 ^ 10) eval(1 + 1 << 2) eval(1 << 2 < 5)
eval(- -1) eval(+ +3) eval(!0) eval(!7) eval(!!7) eval(~0) eval(-~0) eval(~-1)
eval(2 && 3) eval(2 && 0) eval(0 || 5) eval(0 || 0)
eval(1 < 2) eval(2 < 2) eval(3 < 2) eval(1 <= 2) eval(2 <= 2) eval(3 <= 2)
eval(1 > 2) eval(2 > 2) eval(3 > 2) eval(1 >= 2) eval(2 >= 2) eval(3 >= 2)
eval(1 == 2) eval(2 == 2) eval(3 == 2) eval(1 != 2) eval(2 != 2) eval(3 != 2)
eval(-1 < 0) eval(-1 >= 0) eval(0 > -1) eval(0 <= -1) eval(-2147483648 < 2147483647) eval(2147483647 >= -2147483648)
eval((1) < 2) eval((2) < 2) eval((3) < 2) eval((1) <= 2) eval((2) <= 2) eval((3) <= 2)
eval((1) > 2) eval((2) > 2) eval((3) > 2) eval((1) >= 2) eval((2) >= 2) eval((3) >= 2)
eval((1) == 2) eval((2) == 2) eval((3) == 2) eval((1) != 2) eval((2) != 2) eval((3) != 2)
--- stdout
7 9 5 2 18
512 4 1 1 -27
1 1 0 1 1 0
1 8 15 6 8 1
1 3 1 0 1 -1 1 0
1 0 1 0
1 0 0 1 1 0
0 0 1 0 1 1
0 1 0 1 0 1
1 0 1 0 1 1
1 0 0 1 1 0
0 0 1 0 1 1
0 1 0 1 0 1

=== every binding level in one expression, tightest last and tightest first
--- stdin
eval(1 | 2 ^ 3 & 4 == 4 > 3 << 1 + 2 * 3) eval(3 * 2 + 1 << 3 > 4 == 1 & 3 ^ 2 | 4)
eval(1 + 2 * 3 - 4 / 2 << 1 | 8 ^ 3 & 5 == 5) eval(2 * 3 + 4 * 5 - 6 / 2 % 2) eval(1 << 2 + 1 < 9 != 0)
eval(1 + 2 * 3 ** 2 / (1 + 2) - -1 % 2)
--- stdout
3 7
11 25 1
8

=== wrap-around division, remainder and shifts
--- stdin
eval(-2147483648/-1) eval(-2147483648%-1) eval(2147483647+1) eval(-2147483648-1)
eval(-7%3) eval(7%-3) eval(-7/2) eval(7/-1) eval(-(-2147483648)) eval(123456789*987654321)
eval(1<<33) eval(1<<31) eval(-8>>1) eval(-1>>31) eval(2147483647>>30) eval(8>>-1) eval(1<<-1)
eval(2 ** 31) eval(2 ** 32) eval(3 ** 2147483647) eval(-1 ** 2147483647)
--- stdout
-2147483648 0 -2147483648 2147483647
-1 1 -3 -7 -2147483648 -67153019
2 -2147483648 -4 -1 1 0 -2147483648
-2147483648 0 -1431655765 -1

=== number forms
--- stdin
eval(0x1F) eval(0X1f) eval(0b101) eval(0B11) eval(010) eval(0) eval(0x) eval(0b)
eval(0r36:Zz) eval(0R2:1010) eval(0r1:0111) eval(0r1:) eval(0r16:) eval(0r036:z)
eval(4294967296) eval(4294967295) eval(2147483648)
eval(  7  ) eval(
1
)
--- stdout
31 31 5 3 8 0 0 0
1295 10 3 0 0 35
0 -1 -2147483648
7 1

=== arithmetic errors are dropped only where the left side decides
--- stdin
eval(1 || 1/0) eval(0 && 1/0) eval(5 || 1%0) eval(0 && 2 ** -1) eval(1 || 1/0 || 0) eval(0 && 1/0 || 1)
eval(0 || 1/0)
eval(1 && 1%0)
eval(1 || `(')
--- stdout
1 0 1 0 1 1



--- stderr
qz:stdin:2: divide by zero in eval: 0 || 1/0
qz:stdin:3: modulo by zero in eval: 1 && 1%0
qz:stdin:4: bad expression in eval: 1 || (

=== every kind of error message
--- stdin
eval(1/0)
eval(0 ** 0)
eval(5 % 0)
eval(2 ** -1)
eval(1 +)
eval(` ')
eval(0r37:1)
eval(0r0:1)
eval($)
eval(`(1')
eval(`(1 += 2)')
eval(1 + $)
eval(0x1g)
eval(1 2)
eval(09)
eval(`1)')
--- stdout
















--- stderr
qz:stdin:1: divide by zero in eval: 1/0
qz:stdin:2: divide by zero in eval: 0 ** 0
qz:stdin:3: modulo by zero in eval: 5 % 0
qz:stdin:4: negative exponent in eval: 2 ** -1
qz:stdin:5: bad expression in eval: 1 +
qz:stdin:6: bad expression in eval:  
qz:stdin:7: bad expression in eval: 0r37:1
qz:stdin:8: bad expression in eval: 0r0:1
qz:stdin:9: bad expression in eval: $
qz:stdin:10: bad expression in eval (missing right parenthesis): (1
qz:stdin:11: bad expression in eval (missing right parenthesis): (1 += 2)
qz:stdin:12: bad expression in eval (bad input): 1 + $
qz:stdin:13: bad expression in eval (bad input): 0x1g
qz:stdin:14: bad expression in eval (excess input): 1 2
qz:stdin:15: bad expression in eval (excess input): 09
qz:stdin:16: bad expression in eval (excess input): 1)

=== diagnostics name the input file and line
args: in.txt
--- file in.txt
eval(1)
eval(1 +)
--- stdout
1

--- stderr
qz:in.txt:2: bad expression in eval: 1 +

=== invalid operators make the run fail
status: 1
--- stdin
eval(1 += 2)
eval(--1)
eval(1 <<= 2) eval(- -1)
--- stdout


 1
--- stderr
qz:stdin:1: invalid operator in eval: 1 += 2
qz:stdin:2: invalid operator in eval: --1
qz:stdin:3: invalid operator in eval: 1 <<= 2

=== other errors leave the exit status alone
--- stdin
eval(1/0)eval(1 2)eval(`(')done
--- stdout
done
--- stderr
qz:stdin:1: divide by zero in eval: 1/0
qz:stdin:1: bad expression in eval (excess input): 1 2
qz:stdin:1: bad expression in eval: (

=== a lone = warns once per use, even with -Q and in unused branches
args: -Q
--- stdin
eval(1 = 1) eval(1 = 2)
eval(1 = 1 = 1)
eval(0 && (2 = 2))
eval(1 = 1/0)
--- stdout
1 0
1
0

--- stderr
qz:stdin:1: Warning: recommend ==, not =, for equality operator
qz:stdin:1: Warning: recommend ==, not =, for equality operator
qz:stdin:2: Warning: recommend ==, not =, for equality operator
qz:stdin:2: Warning: recommend ==, not =, for equality operator
qz:stdin:3: Warning: recommend ==, not =, for equality operator
qz:stdin:4: divide by zero in eval: 1 = 1/0

=== radix and width
--- stdin
eval(255, 16) eval(-255, 16, 4) eval(-2147483648, 16) eval(7, 2, 8) eval(35, 36)
eval(1, , 5) eval(-5, 10, 3) eval(0, 10, 0) eval(0, 16, 3) eval(-2147483648, 2)
eval(5, 1) eval(-3, 1, 5) eval(0, 1) [eval(0, 1, 0)] eval(2, 1, 1) eval(-2147483648, 10, 12)
--- stdout
ff -00ff -80000000 00000111 z
00001 -005 0 000 -10000000000000000000000000000000
11111 -00111 0 [] 11 -002147483648

=== radix and width problems
--- stdin
[eval(1, 37)]
[eval(1, 0)]
[eval(1/0, -1)]
[eval(1, 10, -1)]
[eval(1, x)]
[eval(1, 10, 5x)]
[eval(3, 10, )]
[eval()]
[eval(, 16, 3)]
[eval(1, 10, 1, 2)]
[eval(12, 10, ` 4')]
--- stdout
[]
[]
[]
[]
[]
[]
[3]
[0]
[000]
[1]
[0012]
--- stderr
qz:stdin:1: radix 37 in builtin `eval' out of range
qz:stdin:2: radix 0 in builtin `eval' out of range
qz:stdin:3: radix -1 in builtin `eval' out of range
qz:stdin:4: negative width to builtin `eval'
qz:stdin:5: non-numeric argument to builtin `eval'
qz:stdin:6: non-numeric argument to builtin `eval'
qz:stdin:7: empty string treated as 0 in builtin `eval'
qz:stdin:8: empty string treated as 0 in builtin `eval'
qz:stdin:9: empty string treated as 0 in builtin `eval'
qz:stdin:10: Warning: excess arguments to builtin `eval' ignored
qz:stdin:11: leading whitespace ignored in builtin `eval'

=== expressions built by macro expansion
--- stdin
define(`n', 5)define(`sq', `eval($1 * $1)')dnl
eval(n * n + 1) sq(n) sq(sq(3)) eval(n, 2) eval(`1 + 2')
--- stdout
26 25 81 101 3

=== eval, incr and decr need their arguments
--- stdin
eval incr decr
--- stdout
eval incr decr

=== incr and decr
--- stdin
incr(41) decr(0) incr(-1) decr(1)
incr(2147483647) decr(-2147483648)
[incr(x)] [decr(1.5)]
[incr()] [decr(7, 8)] [incr(` 3')]
--- stdout
42 -1 0 0
-2147483648 2147483647
[] []
[1] [6] [4]
--- stderr
qz:stdin:3: non-numeric argument to builtin `incr'
qz:stdin:3: non-numeric argument to builtin `decr'
qz:stdin:4: empty string treated as 0 in builtin `incr'
qz:stdin:4: Warning: excess arguments to builtin `decr' ignored
qz:stdin:4: leading whitespace ignored in builtin `incr'

=== numeric arguments keep the low 32 bits; overflow is only past 64 bits
--- stdin
incr(`999999999999999999') decr(`-999999999999999999') incr(`9223372036854775807') incr(`9223372036854775808')
incr(`-9223372036854775809') decr(`+0') decr(`-0') incr(`-4294967297') decr(`4294967295') incr(`0000000000000000000000042')
--- stdout
-1486618624 1486618624 0 0
1 -1 -1 0 -2 43
--- stderr
qz:stdin:1: numeric overflow detected in builtin `incr'
qz:stdin:2: numeric overflow detected in builtin `incr'

=== the excess-arguments warning is silenced by -Q, the others are not
args: -Q
--- stdin
eval(1, 10, 1, 2) incr(1, 2) eval(1, 99) incr()
--- stdout
1 2  1
--- stderr
qz:stdin:1: radix 99 in builtin `eval' out of range
qz:stdin:1: empty string treated as 0 in builtin `incr'

=== -P prefixes the builtin names
args: -P
--- stdin
qz_eval(6 * 7, 16) qz_incr(1) qz_decr(1) eval(1)
--- stdout
2a 2 0 eval(1)

=== traditional mode keeps eval
args: -G
--- stdin
eval(2 ** 10) incr(9)
--- stdout
1024 10

=== warnings fail the run after -E
args: -E
status: 1
--- stdin
eval(1/0)eval(2)
--- stdout
2
--- stderr
qz:stdin:1: divide by zero in eval: 1/0

=== a second -E stops at the first eval error
args: -E -E
status: 1
--- stdin
eval(1 +)eval(2)
--- stderr
qz:stdin:1: bad expression in eval: 1 +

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

=== one operator between two numbers, at the edges of wrap-around, radix and width
status: 1
--- stdin
eval(2147483647 + 1, 16) eval(-2147483648 - 1, 2, 34) eval(65536 * 65536, 10, 3) eval(4294967295 * -1)
eval(-2147483648 / -1, 16, 10) eval(-2147483648 % -1, 1, 3) eval(-7 / 2, 36) eval(7 % -3, 10, 4)
eval(1 << 32) eval(1 << 31, 16) eval(-8 >> 1, 8, 6) eval(5 >> -1) eval(-5 < -4) eval(-5 >= 5, 1)
eval(5*-3) eval(5+-3) eval(5-+3) eval(5&-3, 16) eval(-0 == +0) eval(0 || 0) eval(2 && -2, 2, 4)
eval(012 + 1) eval(0x10 + 1) eval(10 + 0x1) eval(0) eval(-0) eval(99999999999 + 0, 16)
eval(7/0)
eval(7 % 0, 16, 4)
eval(5 = 5)
eval(5 ++3)
eval(5 --3)
eval(5 =-3)
eval(1 + 2a)
--- stdout
-80000000 0001111111111111111111111111111111 000 1
-0080000000 000 -3 0001
1 -80000000 -000004 0 1 0
-15 2 2 5 1 0 0001
11 17 11 0 0 4876e7ff


1


0

--- stderr
qz:stdin:6: divide by zero in eval: 7/0
qz:stdin:7: modulo by zero in eval: 7 % 0
qz:stdin:8: Warning: recommend ==, not =, for equality operator
qz:stdin:9: invalid operator in eval: 5 ++3
qz:stdin:10: invalid operator in eval: 5 --3
qz:stdin:11: Warning: recommend ==, not =, for equality operator
qz:stdin:12: bad expression in eval (bad input): 1 + 2a
