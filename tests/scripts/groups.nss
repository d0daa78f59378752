# Groups: add, look up, texts, flags, rename, delete, clear, member counts,
# through the real exports.
addgroup Admins
=> 1
addgroup ADMINS
=> 1
getnumgroups
=> 3 1
getgindex admins
=> 3 0
getgindex nobody
=> 3 -1
getgroup 0
=> 3 Admins
# the index is read as a number from 0; outside the table the answer is empty
getgroup 1
=> 3
getgroup -1
=> 3
getgroup abc
=> 3 Admins
addgroup Ben
addgroup Cid
getgroup 2
=> 3 Cid
# texts: the titles take one word, the info the rest of the line
modgtitle Ben Big Boss
=> 1
getgtitle ben
=> 3 Big
modgtitletv Ben Tv  title
getgtitletv Ben
=> 3 Tv
modginfo Ben two  words and a trailing space 
=> 1
getginfo Ben
=> 3 two  words and a trailing space 
modginfo Ben
=> 1
getginfo Ben
=> 3
modgtitle Ben
=> 0
# a text setter never creates a group
modgtitle Ghosts Boo
getgtitle Ghosts
=> 3
getgindex Ghosts
=> 3 -1
# privileges print signed, low 8 bits of the value
modgpriv Ben ban 1
=> 1
getgpriv Ben ban
=> 3 1
modgpriv Ben ban -1
getgpriv Ben ban
=> 3 -1
modgpriv Ben ban 256
getgpriv Ben ban
=> 3 0
modgpriv Ben ban 200
getgpriv Ben ban
=> 3 -56
modgpriv Ben ban abc
getgpriv Ben ban
=> 3 0
# a misspelt privilege name is slot 0, kick
modgpriv Ben kikc 7
getgpriv Ben KICK
=> 3 7
getgpriv Ben halt
=> 3 0
getgpriv Nobody ban
=> 3 0
modgpriv Ben ban
=> 0
# settings: any word is slot 0; any value but 0 stores 1; printed unsigned
modgset Ben hidden 5
=> 1
getgset Ben whatever
=> 3 1
modgset Ben abc 0
getgset Ben hidden
=> 3 0
getgset Nobody hidden
=> 3 0
# flag setters create an absent group
modgpriv Mods op 1
getnumgroups
=> 3 4
getgindex mods
=> 3 3
getgpriv Mods op
=> 3 1
modgset Crew x 1
getgroup 4
=> 3 Crew
# members: ugroup names the group
addrec Bob
addrec Dan
addrec Eve
modugroup Bob ben
modugroup Dan BEN
modugroup Eve Cid
getgmemnum Ben
=> 3 2
getgmemnum nobody
=> 3 0
# rename: the new name first; members follow
changegroupname Staff Ben
=> 1
getgindex Staff
=> 3 1
getgindex Ben
=> 3 -1
getugroup Bob
=> 3 Staff
getgmemnum staff
=> 3 2
getgtitle Staff
=> 3 Big
getgpriv Staff kick
=> 3 7
# refused: the new name exists, or is the same group in other letter case
changegroupname Cid Staff
changegroupname STAFF Staff
getgroup 1
=> 3 Staff
getgindex Cid
=> 3 2
changegroupname Staff
=> 0
# groups survive a save and reload
savedata
!unload 0
=> 1
!load
getnumgroups
=> 3 5
getgroup 4
=> 3 Crew
getgtitle staff
=> 3 Big
getgtitletv Staff
=> 3 Tv
getgpriv Staff kick
=> 3 7
getgset Crew hidden
=> 3 1
getugroup Dan
=> 3 Staff
# delete: later groups move down, members belong to no group
delgroup staff
=> 1
getgroup 1
=> 3 Cid
getgindex Cid
=> 3 1
getugroup Bob
=> 3
getgmemnum Staff
=> 3 0
getgmemnum Cid
=> 3 1
delgroup Staff
=> 1
delgroup
=> 0
# clear: members keep naming the group, and are its members again when it is back
cleargroups
=> 1
getnumgroups
=> 3 0
getugroup Eve
=> 3 Cid
getgmemnum Cid
=> 3 1
getgindex Cid
=> 3 -1
addgroup Zed
getgindex Cid
=> 3 -1
addgroup CID
modgtitle Cid Back
gettitle Eve
=> 3 Back
# bytes >= 128 compare exactly; only ASCII letters fold
addgroup \xC0x
getgindex \xC0X
=> 3 2
getgindex \xE0x
=> 3 -1
