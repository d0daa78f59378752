# Integer tables through the real exports: 1-based rows, the 100-row limit,
# duplicate columns, case rules, halts, cut parameters, and tables that are
# gone after an unload.

tgetnumrecs t
=> 3 -1
tcreat t
=> 1
tgetnumrecs t
=> 3 0
# no rows yet: every cell reads empty
tget t a 1
=> 3
taddcol t a
=> 1
tget t a 1
=> 3
tadd t
=> 1
tgetnumrecs t
=> 3 1
tget t a 1
=> 3 0
# a column added after the rows reads 0 in every row
tadd t
taddcol t b
tget t b 2
=> 3 0
# the value is the rest of the line, spaces included; none stores the
# empty text
tmod t a 1 five words  here\x20
=> 1
tget t a 1
=> 3 five words  here\x20
tmod t a 2
=> 1
tget t a 2
=> 3
tget t b 1
=> 3 0
# tfind: 1-based, letter case aside, one word; no word finds an empty cell
tfind t a
=> 3 2
tfind t a five
=> 3 0
tmod t b 2 Mafia
tfind t b MAFIA
=> 3 2
tfind t b mafia
=> 3 2
tfind t b 0
=> 3 1
tfind t b maf
=> 3 0
tfind t nocolumn 0
=> 3 0
tfind notable b 0
=> 3 0
# bytes of 128 and above compare exactly
tmod t b 1 \xC0\xC1
tfind t b \xE0\xE1
=> 3 0
tfind t b \xC0\xC1
=> 3 1
# rows 0, past the row count, negative or no number change nothing and
# read empty; a row with too many digits wraps to 32 bits
tmod t b 0 changed
=> 1
tget t b 0
=> 3
tdel t 0
=> 1
tmod t b 3 changed
=> 1
tget t b 3
=> 3
tdel t 3
=> 1
tmod t b -1 changed
=> 1
tget t b -1
=> 3
tdel t -1
=> 1
tmod t b -2147483648 changed
=> 1
tget t b -2147483648
=> 3
tdel t -2147483648
=> 1
tmod t b x changed
=> 1
tget t b x
=> 3
tdel t x
=> 1
tmod t b 4294967296 changed
=> 1
tget t b 4294967296
=> 3
tdel t 4294967296
=> 1
tgetnumrecs t
=> 3 2
tfind t b changed
=> 3 0
tget t b 4294967298
=> 3 Mafia
tget t b +2
=> 3 Mafia
# missing table or column: nothing happens, reads are empty
tget t nocolumn 1
=> 3
tget notable a 1
=> 3
tmod notable a 1 x
=> 1
tadd notable
=> 1
taddcol notable a
=> 1
tdel notable 1
=> 1
tgetnumrecs notable
=> 3 -1

# at most 100 rows: the 101st tadd is ignored
tcreat big
taddcol big c
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tadd big
tgetnumrecs big
=> 3 100
tget big c 100
=> 3 0
tget big c 101
=> 3
tmod big c 100 last
tget big c 100
=> 3 last
tmod big c 101 past
tfind big c past
=> 3 0
tdel big 100
tgetnumrecs big
=> 3 99
tadd big
tget big c 100
=> 3 0

# tdel moves the later rows up; the freed slot reads 0 when it comes back
tcreat s
taddcol s c
taddcol s d
tadd s
tadd s
tadd s
tmod s c 1 r1
tmod s c 2 r2
tmod s c 3 r3
tmod s d 3 d3
tdel s 1
=> 1
tgetnumrecs s
=> 3 2
tget s c 1
=> 3 r2
tget s c 2
=> 3 r3
tget s d 2
=> 3 d3
tget s c 3
=> 3
tadd s
tget s c 3
=> 3 0
tget s d 3
=> 3 0
# tcreat of an existing table empties it: no rows, no columns
tcreat s
tgetnumrecs s
=> 3 0
tadd s
tget s c 1
=> 3
tgetnumrecs t
=> 3 2

# duplicate column names: tmod writes every one, tget reads the first,
# tfind passes from one to the next
tcreat d
taddcol d x
taddcol d y
taddcol d x
tadd d
tmod d x 1 5
tget d x 1
=> 3 5
tget d y 1
=> 3 0
# had only the first x been written, the second would still hold 0
tfind d x 0
=> 3 0
tcreat e
taddcol e x
tadd e
tadd e
tmod e x 2 late
taddcol e x
tmod e x 1 both
tget e x 2
=> 3 late
tfind e x late
=> 3 2
tfind e x BOTH
=> 3 1
# no 0 in the first x: the second x answers its row 2
tfind e x 0
=> 3 2

# table and column names are case-sensitive
tcreat Cap
tadd cap
tgetnumrecs Cap
=> 3 0
tgetnumrecs cap
=> 3 -1
taddcol Cap Col
tadd Cap
tget Cap col 1
=> 3
tmod Cap col 1 x
tget Cap Col 1
=> 3 0
tfind Cap COL 0
=> 3 0

# a missing required word halts and leaves the buffer as it came
tcreat
=> 0
tcreat \x20\x20
=> 0
taddcol t
=> 0
tadd
=> 0
tdel t
=> 0
tmod t a
=> 0
tmod t
=> 0
tget t a
=> 0
tget t
=> 0
tfind t
=> 0
tgetnumrecs
=> 0
tgetnumrecs t
=> 3 2

# names and search words are cut to 51 bytes, rows to 11, values to 499
tcreat TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT
tgetnumrecs TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT
=> 3 0
tgetnumrecs TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTother
=> 3 0
tgetnumrecs TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT
=> 3 -1
taddcol TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc
tadd TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT
tget TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT ccccccccccccccccccccccccccccccccccccccccccccccccccc 1
=> 3 0
tget TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT cccccccccccccccccccccccccccccccccccccccccccccccccc 1
=> 3
tmod TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT cccccccccccccccccccccccccccccccccccccccccccccccccccc 1 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv
tget TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT ccccccccccccccccccccccccccccccccccccccccccccccccccc 1
=> 3 vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv
tadd TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT
tmod TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT ccccccccccccccccccccccccccccccccccccccccccccccccccc 2 wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
tfind TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT ccccccccccccccccccccccccccccccccccccccccccccccccccc WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
=> 3 2
tmod TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT ccccccccccccccccccccccccccccccccccccccccccccccccccc 2 wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
tfind TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT ccccccccccccccccccccccccccccccccccccccccccccccccccc wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww
=> 3 0
# an 11-digit row is read whole; a 12th digit is cut
tget t b 00000000002
=> 3 Mafia
tget t b 000000000002
=> 3
tmod t b 000000000001 cut
tget t b 1
=> 3 \xC0\xC1

# UnloadDll(1) keeps the tables; any other code destroys them
!unload 1
=> 0
tgetnumrecs t
=> 3 2
tget t b 2
=> 3 Mafia
!unload 0
=> 1
!load
tgetnumrecs t
=> 3 -1
tget t b 2
=> 3
tgetnumrecs big
=> 3 -1
tcreat t
tgetnumrecs t
=> 3 0
