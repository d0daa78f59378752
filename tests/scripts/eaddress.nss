# Address and e-mail lists: adding with merges and eviction, reading,
# removing, searching, and the lists in the saved file.
addrec Bob
addrec Ann
getnumeaddress Bob
=> 3 0
getnumeaddress Nobody
=> 3 -1
# no record is created for an absent name
addeaddress Nobody 10.0.0.1
=> 1
getnumrecs
=> 3 2

# three addresses of one network stay; the fourth merges them
addeaddress Bob 10.0.0.1
=> 1
addeaddress Bob 10.0.0.2
addeaddress Bob 10.0.0.3
getnumeaddress Bob
=> 3 3
addeaddress Bob 10.0.0.4
getnumeaddress Bob
=> 3 1
geteaddress Bob 0
=> 3 10.0.0.255
# covered by the wildcard entry
addeaddress Bob 10.0.0.9
getnumeaddress Bob
=> 3 1
# host names are texts, compared byte for byte
addeaddress Bob host.net
addeaddress Bob host.net
addeaddress Bob HOST.net
getnumeaddress bob
=> 3 3
geteaddress Bob 2
=> 3 HOST.net

# five of a /16 and a sixth merge into one entry; seven of a /8 and an eighth
addeaddress Ann 10.1.1.1
addeaddress Ann 10.1.2.1
addeaddress Ann 10.1.3.1
addeaddress Ann 10.1.4.1
addeaddress Ann 10.1.5.1
addeaddress Ann 10.1.6.1
getnumeaddress Ann
=> 3 1
geteaddress Ann 0
=> 3 10.1.255.255
addeaddress Ann 10.2.1.1
addeaddress Ann 10.3.1.1
addeaddress Ann 10.4.1.1
addeaddress Ann 10.5.1.1
addeaddress Ann 10.6.1.1
addeaddress Ann 10.7.1.1
addeaddress Ann 10.8.1.1
geteaddress Ann 0
=> 3 10.255.255.255
getnumeaddress Ann
=> 3 1

# an eleventh address that merges nothing drops the oldest
clear
addrec Cid
addeaddress Cid 1.0.0.1
addeaddress Cid 2.0.0.1
addeaddress Cid 3.0.0.1
addeaddress Cid 4.0.0.1
addeaddress Cid 5.0.0.1
addeaddress Cid 6.0.0.1
addeaddress Cid 7.0.0.1
addeaddress Cid 8.0.0.1
addeaddress Cid 9.0.0.1
addeaddress Cid h10
getnumeaddress Cid
=> 3 10
addeaddress Cid h11
getnumeaddress Cid
=> 3 10
geteaddress Cid 0
=> 3 2.0.0.1
geteaddress Cid 9
=> 3 h11

# positions: from 0; outside the list, negative or too large, nothing
geteaddress Cid 10
=> 3
geteaddress Cid -1
=> 3
geteaddress Cid 4294967296
=> 3 2.0.0.1
deleteeaddress Cid 10
deleteeaddress Cid -1
getnumeaddress Cid
=> 3 10
deleteeaddress Cid 0
=> 1
getnumeaddress Cid
=> 3 9
geteaddress Cid 0
=> 3 3.0.0.1
# a word that is no number reads as 0, as every number does
geteaddress Cid first
=> 3 3.0.0.1
deleteeaddress Cid first
geteaddress Cid 0
=> 3 4.0.0.1
geteaddress Nobody 0
=> 3

# dotted forms: octets keep their low eight bits; missing parts are 0
clear
addrec Dan
addeaddress Dan 266.1.2.259
addeaddress Dan 10.1
addeaddress Dan 7
addeaddress Dan 10..
addeaddress Dan 1.2.3.4.5
geteaddress Dan 0
=> 3 10.1.2.3
geteaddress Dan 1
=> 3 10.1.0.0
geteaddress Dan 2
=> 3 7.0.0.0
geteaddress Dan 3
=> 3 10.0.0.0
geteaddress Dan 4
=> 3 1.2.3.4
# a text that begins with the byte 1 would read back as an IPv4 entry: refused
addeaddress Dan \x01abcdefgh
getnumeaddress Dan
=> 3 5
# a word longer than the 499 bytes of its parameter is cut
addeaddress Dan hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh
geteaddress Dan 5
=> 3 hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh
findaddress hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh
=> 3 Dan
addeaddress Dan 1.2.3.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000007
geteaddress Dan 6
=> 3 1.2.3.0

# findaddress and findemail walk the matches with a start name
clear
addrec Ann
addrec Ben
addrec Cid
addrec Dan
addeaddress Ann 10.0.0.255
addeaddress Ben host
addeaddress Cid 10.0.3.4
addeaddress Dan 10.0.0.7
addeaddress Dan host
findaddress 10.0.0.7
=> 3 Ann
findaddress 10.0.0.7 Ann
=> 3 Dan
findaddress 10.0.0.7 Dan
=> 3
findaddress 10.0.255.255
=> 3 Ann
findaddress 10.0.255.255 ann
=> 3 Cid
findaddress 10.0.255.255 CID
=> 3 Dan
findaddress host
=> 3 Ben
findaddress host Ben
=> 3 Dan
findaddress HOST
=> 3
findaddress 10.0.0.7.x
=> 3
# a start name that names no record ends the walk
findaddress host Nobody
=> 3
delrec Ben
findaddress host Ben
=> 3
findaddress host
=> 3 Dan
findemail a@x.org
=> 3
findemail a@x.org Nobody
=> 3
# missing required words halt and leave the buffer as it came
addeaddress Ann
=> 0
deleteeaddress Ann
=> 0
geteaddress Ann
=> 0
getnumeaddress
=> 0
findaddress
=> 0
findemail
=> 0

# the lists are saved byte for byte and come back the same
clear
addrec Bob
addeaddress Bob 10.0.0.1
addeaddress Bob 10.0.0.2
addeaddress Bob 10.0.0.3
addeaddress Bob 10.0.0.4
addeaddress Bob host
savedata
!filehex gorlix/stat/nicksys.dat 537 12
=> 3 02010a0000ff00686f737400
!unload 0
!load
getnumeaddress Bob
=> 3 2
geteaddress Bob 0
=> 3 10.0.0.255
geteaddress Bob 1
=> 3 host
findaddress 10.0.0.200
=> 3 Bob
