# Nick and id flood lists through the real exports: the window purge, the
# count and run rules, halts, cut parameters, and lists that outlive UnloadDll.

# ---- nick list
getflooder 1
=> 3
# a missing word halts: nothing is recorded
addfloodprot
=> 0
addfloodprot 100
=> 0
getflooder 0
=> 3
# window 10: at 111 the event of 100 is 11 old and goes, 105 stays
addfloodprot 100 bob 10
=> 1
addfloodprot 105 bob 10
addfloodprot 111 bob 10
getflooder 2
=> 3 bob
getflooder 3
=> 3
# at 115 the event of 105 is exactly 10 old: it stays
addfloodprot 115 bob 10
getflooder 3
=> 3 bob
getflooder 4
=> 3
delfromfloodprot BOB
=> 1
getflooder 1
=> 3
# without the window the event is recorded first, then the command halts
# without purging
addfloodprot 200 Ann
=> 0
getflooder 1
=> 3 Ann
addfloodprot 500 cid
=> 0
getflooder 1
=> 3 Ann
# a purge covers every nick: Ann's event of 200 goes
addfloodprot 500 cid 10
=> 1
getflooder 1
=> 3 cid
getflooder 2
=> 3 cid
delfromfloodprot cid
getflooder 1
=> 3
# nicks fold ASCII letters; the oldest qualifying nick is answered, spelled
# as in its oldest event
addfloodprot 1000 Ann 100
addfloodprot 1001 bob 100
addfloodprot 1002 BOB 100
addfloodprot 1003 ann 100
getflooder 2
=> 3 Ann
delfromfloodprot aNN
getflooder 2
=> 3 bob
getflooder 3
=> 3
# thresholds of 1 and below answer the oldest event; words that are no
# number read as 0; too many digits wrap to 32 bits (4294967298 is 2)
getflooder 1
=> 3 bob
getflooder 0
=> 3 bob
getflooder -5
=> 3 bob
getflooder many
=> 3 bob
getflooder 4294967298
=> 3 bob
getflooder 4294967299
=> 3
# bytes of 128 and above compare exactly
addfloodprot 1004 \xC0\xC1 100
addfloodprot 1005 \xE0\xE1 100
delfromfloodprot bob
getflooder 2
=> 3
getflooder 1
=> 3 \xC0\xC1
delfromfloodprot \xC0\xC1
getflooder 1
=> 3 \xE0\xE1
# a negative window removes even the event just recorded
addfloodprot 900 zed -1
getflooder 1
=> 3 \xE0\xE1
delfromfloodprot \xE0\xE1
getflooder 1
=> 3
# a window that is no number reads as 0: at 2 the event of 1 is too old
addfloodprot 1 eve 100
addfloodprot 2 dee later
getflooder 1
=> 3 dee
# a time that is no number reads as 0: kept at 1 with window 1, gone at 2
addfloodprot soon fay 1
delfromfloodprot dee
addfloodprot 1 gus 1
getflooder 1
=> 3 fay
addfloodprot 2 gus 1
getflooder 1
=> 3 gus
delfromfloodprot gus
# differences are exact: 2^31 - 1 minus -2^31 exceeds the window 2^31 - 1
addfloodprot -2147483648 old 2147483647
addfloodprot 2147483647 new 2147483647
getflooder 1
=> 3 new
# ... and -2^31 minus 2^31 - 1 does not exceed the window -2^31, which
# removes the event just recorded
addfloodprot -2147483648 young -2147483648
getflooder 2
=> 3
getflooder 1
=> 3 new
delfromfloodprot new
getflooder 1
=> 3
# a nick longer than 499 bytes is cut to 499
addfloodprot 1 nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn 10
getflooder 1
=> 3 nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
addfloodprot 2 nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnx 10
getflooder 2
=> 3 nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
delfromfloodprot nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
getflooder 1
=> 3
delfromfloodprot
=> 0
getflooder
=> 0

# ---- id list
getidflooder 1
=> 3
# a missing word halts: nothing is recorded
addidfloodprot
=> 0
addidfloodprot 1 id1
=> 0
addidfloodprot 1 id1 60
=> 0
getidflooder 0
=> 3
addidfloodprot 1 id1 60 spam
=> 1
addidfloodprot 2 id1 60 spam
addidfloodprot 3 id1 60 spam
getidflooder 3
=> 3 id1
getidflooder 4
=> 3
# a newer different text breaks the run; ids fold, texts compare exactly
addidfloodprot 4 ID1 60 SPAM
getidflooder 2
=> 3
getidflooder 1
=> 3 id1
addidfloodprot 5 Id1 60 SPAM
getidflooder 2
=> 3 id1
getidflooder 3
=> 3
delfromidfloodprot iD1
=> 1
getidflooder 1
=> 3
# other ids between them do not break a run; the text is the rest of the
# line, inner and trailing spaces included, spaces before it not
addidfloodprot 10 a 60 x  y z
addidfloodprot 11 b 60 other
addidfloodprot 12 a 60 x  y z
addidfloodprot 13 b 60 other
addidfloodprot 14 a 60    x  y z
getidflooder 3
=> 3 a
getidflooder 2
=> 3 a
addidfloodprot 15 a 60 x  y z\x20
getidflooder 2
=> 3 b
getidflooder 1
=> 3 a
# the oldest qualifying id is answered; thresholds of 1 and below answer
# the oldest message; no number reads as 0
getidflooder -3
=> 3 a
getidflooder none
=> 3 a
# the purge covers every id: at 100 with window 10 all of them go
addidfloodprot 100 c 10 hi
getidflooder 1
=> 3 c
addidfloodprot 101 c 10 hi
getidflooder 2
=> 3 c
# a negative window drops even the new message
addidfloodprot 102 c -1 hi
getidflooder 1
=> 3
# exact differences at the extremes
addidfloodprot -2147483648 old 2147483647 t
addidfloodprot 2147483647 new 2147483647 t
getidflooder 1
=> 3 new
delfromidfloodprot new
# an id and a text longer than 499 bytes are cut to 499: two texts that
# differ only after that are one text
addidfloodprot 1 nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn 10 t
addidfloodprot 2 nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnny 10 t
getidflooder 2
=> 3 nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
delfromidfloodprot nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn
getidflooder 1
=> 3
addidfloodprot 3 q 10 ttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttta
addidfloodprot 4 q 10 tttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttttb
getidflooder 2
=> 3 q
delfromidfloodprot q
delfromidfloodprot
=> 0
getidflooder
=> 0

# ---- both lists outlive UnloadDll
addfloodprot 7 keep 10
addidfloodprot 7 kept 10 same
addidfloodprot 8 kept 10 same
!unload 1
=> 0
!unload 0
=> 1
!load
getflooder 1
=> 3 keep
getidflooder 2
=> 3 kept
# and purging still works on what was kept
addfloodprot 30 other 10
getflooder 1
=> 3 other
