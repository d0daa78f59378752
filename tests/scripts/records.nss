# Records: add, look up, rename, delete, clear, through the real exports.
addrec Bob
=> 1
addrec BOB
=> 1
getnumrecs
=> 3 1
getuindex bob
=> 3 0
getuindex nobody
=> 3 -1
addrec Ann
addrec Cid
addrec Dan
delrec ann
=> 1
getuindex Cid
=> 3 1
getuindex Dan
=> 3 2
changename Alice Bob
=> 1
getuindex bob
=> 3 -1
getuindex ALICE
=> 3 0
# refused: the new name exists, or is the same record in other letter case
changename Dan Alice
getuindex Alice
=> 3 0
changename ALICE Alice
getuindex Alice
=> 3 0
getuserbyunick nobody
=> 3
getnicksysuser nobody
=> 3
clear
=> 1
getnumrecs
=> 3 0
getuindex Dan
=> 3 -1
# a missing required parameter halts and leaves the buffer as it came
addrec
=> 0
changename OnlyOne
=> 0
getuindex   
=> 0
# bytes >= 128 compare exactly; only ASCII letters fold
addrec \xC0\xC1x
getuindex \xC0\xC1X
=> 3 0
getuindex \xE0\xE1x
=> 3 -1
