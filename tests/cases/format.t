# format: conversions, flags, widths and precisions, argument conversion
# warnings and rejected directives.

=== plain text, percent signs and strings
--- stdin
format(%d%%, 50) format(abc) format(100%%) format(%%d, 5) [format()]
format(%5s|%-5s|, ab, cd) format(%.2s, abcdef) format(%8.3s|, abcdef) format(%s|%s|, a)
--- stdout
50% abc 100% %d []
   ab|cd   | ab      abc| a||

=== widths and precisions taken from arguments
--- stdin
format(%*d, 4, 7) format(%-*d|, -4, 7) format(%*d|, -4, 7) format(%.*d, 3, 5) format(%.*d|, -1, 5)
format(%*.*s|, 6, 2, abcdef) format(%.d|, 0) format(%.0f, 2.5) format(%.f, 3.5)
--- stdout
   7 7   | 7   | 005 5|
    ab| | 2 4

=== characters
--- stdin
format(%c, 65) format(%3c|, 66) format(%-3c|, 67) format(%c%c, 104, 105)
--- stdout
A   B| C  | hi

=== results of any length, and a character 0 that ends its directive's text
--- stdin
len(format(`%300s', x)) len(format(`%255d', 7)) len(format(`%256d', 7)) len(format(`%-257s|', ab)) len(format(`%.300f', 1))
format(`[%c|%3c|%-3c]', 0, 0, 0)
--- stdout
300 255 256 258 302
[|  |]

=== integer conversions and flags
--- stdin
format(%x %X %o, 255, 255, 8) format(`%#x', 255) format(`%#o', 8) format(%+d % d, 5, 5) format(%05d, -42)
format(%i %u, -3, -1) format(%-+5d|, 3) format(%+-5d|, 3) format(%--5d|, 3) format(`%0#8x', 255) format(% 05d, 7)
--- stdout
ff FF 10 0xff 010 +5  5 -0042
-3 4294967295 +3   | +3   | 3    | 0x0000ff  0007

=== every flag combined with widths and precisions
--- stdin
changequote([,])dnl
format([%'5d|%'-5d|%-'5d|%'05d|%'+5d|%' 5d|%'.3d|%'8.3d|], 3, 3, 3, 3, 3, 3, 3, 3)
format([%'8.2f|%'-8.2f|%'08.2f|%'+.1f|%' .1f|%'#.0f|%'10.3g|%'#10.3g|], 1.5, 1.5, 1.5, 1.5, 1.5, 2, 1.5, 1.5)
format([%-5d|%-05d|%-+5d|%- 5d|%-8.3d|%-#8x|%-#8o|%-8.2e|], 3, 3, 3, 3, 3, 255, 8, 1.5)
format([%05d|%08.3d|%+05d|% 05d|%#08x|%#08o|%08.2f|%0-5d|], 3, 3, 3, 3, 255, 8, 1.5, 3)
format([%+5d|%+.3d|%+8.3d|%+-6d|%+08.2f|%+10.2e|%+ 5d|% +5d|], 3, 3, 3, 3, 1.5, 1.5, 3, 3)
format([% 5d|% .3d|% 8.3d|% -6d|% 08.2f|% 10.2e|% 5i|% .0f|], 3, 3, 3, 3, 1.5, 1.5, -3, 2.5)
format([%#8x|%#.4x|%#8.4x|%#-8X|%#8o|%#.3o|%#8.0e|%#8.3g|], 255, 255, 255, 255, 8, 8, 2, 2)
--- stdout
    3|3    |3    |00003|   +3|    3|003|     003|
    1.50|1.50    |00001.50|+1.5| 1.5|2.|       1.5|      1.50|
3    |3    |+3   | 3   |003     |0xff    |010     |1.50e+00|
00003|     003|+0003| 0003|0x0000ff|00000010|00001.50|3    |
   +3|+003|    +003|+3    |+0001.50| +1.50e+00|   +3|   +3|
    3| 003|     003| 3    | 0001.50|  1.50e+00|   -3| 2|
    0xff|0x00ff|  0x00ff|0XFF    |     010|010|  2.e+00|    2.00|

=== length modifiers
--- stdin
format(%ld, 4294967296) format(%lu, -1) format(%lx, -1) format(%li, -9000000000)
format(%hhd, 300) format(%hd, 65537) format(%hhx, 511) format(%hu, -1)
--- stdout
4294967296 18446744073709551615 ffffffffffffffff -9000000000
44 1 ff 65535

=== floating-point conversions
--- stdin
format(%.3f, 2.5) format(%e, 1) format(%E, 12345) format(%g, 0.0001) format(%G, 1e-10)
format(%a, 1) format(%A, 0.5) format(%F, inf) format(%f, -inf) format(%8.2f|, 3.14159) format(`%#.0f', 2)
format(%lf, 1.5) format(%+.1e, 0) format(% g, 2)
--- stdout
2.500 1.000000e+00 1.234500E+04 0.0001 1E-10
0x1p+0 0X1P-1 INF -inf     3.14| 2.
1.500000 +0.0e+00  2

=== the thousands flag groups nothing
--- stdin
changequote([,])format([%'d], 1234567) format([%'.2f], 1234.5) format([%'u|%'i], 1000000, -1000)
--- stdout
1234567 1234.50 1000000|-1000

=== missing arguments read as 0 or empty without a warning
--- stdin
[format(%d)] [format(%s)] [format(%c|%.2f|%ld|%x, 66)] [format(%*d|)]
--- stdout
[0] [] [B|0.00|0|0] [0|]

=== numeric argument warnings
--- stdin
format(%d, )
format(%d, 12abc)
format(%d, ` 5')
format(%d, 4294967296)
format(%d, 2147483648) format(%d, -2147483649) format(%d, 2147483647) format(%d, -2147483648)
format(%ld, 99999999999999999999)
format(%ld, 5x) format(%ld, )
format(%.1f, 2.5x) format(%.1f, ` 1.5') format(%.2e, )
format(%f, 1e400)
format(%*d|, x, 3)
format(%d %d, x, )
--- stdout
0
12
5
0
-2147483648 2147483647 2147483647 -2147483648
9223372036854775807
5 0
2.5 1.5 0.00e+00
inf
3|
0 0
--- stderr
qz:stdin:1: empty string treated as 0
qz:stdin:2: non-numeric argument 12abc
qz:stdin:3: leading whitespace ignored
qz:stdin:4: numeric overflow detected
qz:stdin:5: numeric overflow detected
qz:stdin:5: numeric overflow detected
qz:stdin:6: numeric overflow detected
qz:stdin:7: non-numeric argument 5x
qz:stdin:7: empty string treated as 0
qz:stdin:8: non-numeric argument 2.5x
qz:stdin:8: leading whitespace ignored
qz:stdin:8: empty string treated as 0
qz:stdin:9: numeric overflow detected
qz:stdin:10: non-numeric argument x
qz:stdin:11: non-numeric argument x
qz:stdin:11: empty string treated as 0

=== rejected directives are dropped with a warning
--- stdin
[format(abc%)]
[format(%.1c, 65)]
[format(%+c, 65)]
[format(%hs, x)]
[format(%ls, x)]
[format(`%#d', 1)]
[format(%n)]
[format(%p, 1)]
[format(%'x, 1)]
[format(% u, 1)]
[format(%0s, x)]
[format(%hf, 1)]
[format(%lc, 65)]
[format(abc%-)]
[format(%zd, 5)]
[format(%k|%d, 7)]
[format(%'e, 1)]
[format(%'A, 1)]
[format(%'s, x)]
--- stdout
[abc]
[]
[]
[]
[]
[]
[]
[]
[]
[]
[]
[]
[]
[abc]
[d]
[|7]
[]
[]
[]
--- stderr
qz:stdin:1: Warning: unrecognized specifier in `abc%'
qz:stdin:2: Warning: unrecognized specifier in `%.1c'
qz:stdin:3: Warning: unrecognized specifier in `%+c'
qz:stdin:4: Warning: unrecognized specifier in `%hs'
qz:stdin:5: Warning: unrecognized specifier in `%ls'
qz:stdin:6: Warning: unrecognized specifier in `%#d'
qz:stdin:7: Warning: unrecognized specifier in `%n'
qz:stdin:8: Warning: unrecognized specifier in `%p'
qz:stdin:9: Warning: unrecognized specifier in `%'x'
qz:stdin:10: Warning: unrecognized specifier in `% u'
qz:stdin:11: Warning: unrecognized specifier in `%0s'
qz:stdin:12: Warning: unrecognized specifier in `%hf'
qz:stdin:13: Warning: unrecognized specifier in `%lc'
qz:stdin:14: Warning: unrecognized specifier in `abc%-'
qz:stdin:15: Warning: unrecognized specifier in `%zd'
qz:stdin:16: Warning: unrecognized specifier in `%k|%d'
qz:stdin:17: Warning: unrecognized specifier in `%'e'
qz:stdin:18: Warning: unrecognized specifier in `%'A'
qz:stdin:19: Warning: unrecognized specifier in `%'s'

=== a rejected directive keeps the values its stars took
--- stdin
format(%*.*c|%s, 3, 1, 65, x)
--- stdout
|65
--- stderr
qz:stdin:1: Warning: unrecognized specifier in `%*.*c|%s'

=== a conversion byte outside ASCII is rejected and skipped
--- stdin esc
format(%\xc3\xa9)
--- stdout esc
\xa9
--- stderr esc
qz:stdin:1: Warning: unrecognized specifier in `%\xc3\xa9'

=== the result is read again as input
--- stdin
define(`x', `X')format(%s-%s, `x', `len(abc)') format(`%sx', x)
--- stdout
X-3 Xx

=== format is an extension: absent under -G, prefixed under -P
args: -G
--- stdin
format(%d, 5)
--- stdout
format(%d, 5)

=== format with -P
args: -P
--- stdin
qz_format(%03d, 5) format(%d, 5)
--- stdout
005 format(%d, 5)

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
